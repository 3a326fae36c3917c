// The general clipboard, for the card actions that copy a text. One shared clipboard; tests install a
// fake, so the core never needs a window system to be tested.
#pragma once

#include <QString>

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Clears the clipboard and puts the text on it as plain text.
    virtual void setText(const QString& text) = 0;

    static Clipboard& shared();
    // Installs a replacement (not owned); nullptr restores the real one.
    static void setShared(Clipboard* clipboard);
};
