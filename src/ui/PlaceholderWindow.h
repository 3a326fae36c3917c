// A plain titled window that says what is not built yet, for windows whose views come later. It lives
// on the desktop as every titled window of the app does (see DesktopWindow).
#pragma once

#include <QString>
#include <QWidget>

class DesktopWindow;

class PlaceholderWindow : public QWidget {
public:
    PlaceholderWindow(const QString& title, const QString& message, const QString& frameName);
    // Restores, raises and activates the window, as the window controllers' show does.
    void present(bool activate = true);
    DesktopWindow& desktop() const { return *desktop_; }

private:
    DesktopWindow* desktop_;
};
