// Opening URLs and files with the desktop's handler (xdg-open). One shared opener; tests install a fake.
#pragma once

#include <QUrl>

class Opener {
public:
    virtual ~Opener() = default;
    // Starts the handler; false when nothing could be started. xdg-open's own failure (no desktop or
    // browser, exit 3) is logged when it ends.
    virtual bool open(const QUrl& url) = 0;

    static Opener& shared();
    // Installs a replacement (not owned); nullptr restores the real one.
    static void setShared(Opener* opener);
};
