// How the app's titled windows behave on a desktop: the window manager's title bar is their one title;
// the frame (decoration included) is placed inside a screen's available area, saved under the window's
// name and restored on screen; they can show without taking the focus; the menus they open are light.
#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <optional>

class QMenu;
class QWidget;

class DesktopWindow : public QObject {
public:
    // Watches the top-level `window` (which becomes its parent and gets `title`); its frame is saved under
    // `frameName` while it rests after a move or resize, and when it hides. An empty name saves nothing.
    DesktopWindow(QWidget* window, const QString& title, const QString& frameName);

    // Places the frame saved under the name, else `fallback`; either way the frame is kept inside the
    // available area of the screen it mostly lies on (the primary one when it lies on none).
    void place(const QRect& fallback);
    // Places the frame saved under the name, else one whose client area is `content`, centred in the
    // primary screen's available area with the decoration the window will get (as far as the window
    // manager tells before the window shows; centred again once it is framed, if that differs).
    void placeCentred(const QSize& content);
    // Restores a minimised window, shows it and brings it forward. With `activate` it also takes the
    // focus; without, the window manager is asked not to give it the focus, also when restoring.
    void present(bool activate);
    // Presents the window active and, once the events of its mapping have been handled, again: a window
    // mapped this very moment may not take the focus yet.
    void presentActive();
    // Keeps the window above others, or not, without re-creating it: it stays where it is.
    void setStaysOnTop(bool onTop);
    bool staysOnTop() const;

    // The frame as the desktop shows it, decoration included.
    QRect frame() const;
    // The window manager's decoration around the window: as it is once framed, else as the window
    // manager says it will be, else as the last window got it.
    QMargins decoration() const;
    const QString& frameName() const { return frameName_; }
    // Writes the frame now.
    void saveFrame();

    // The frame moved into `areas` (the screens' available areas, the primary first): onto the one it
    // overlaps most, else the first; no larger than that area, unless `minimum` asks for more.
    static QRect keptOnScreen(const QRect& frame, const QList<QRect>& areas, const QSize& minimum);
    // Gives a menu the light appearance, the same on every desktop whatever its theme: dark text on a
    // light ground, grey disabled items, a visible check box, the accent blue under the pointer.
    static void useLightAppearance(QMenu* menu);
    static QPalette lightPalette();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeFrame(const QRect& fallback, const std::optional<QSize>& centredContent);
    static QRect centredFrame(const QSize& content, const QMargins& decoration);
    // Moves the frame's corner and sizes the client so that, with the decoration, it fills `wanted_`.
    void apply(const QMargins& decoration);
    // While placing: true when the decoration turned out other than guessed and the frame was placed
    // again.
    bool placeWithDecoration();
    void remember();

    QWidget* window_;
    QString frameName_;
    QRect wanted_;                        // the frame last placed
    QMargins applied_;                    // the decoration it was placed with
    std::optional<QSize> centredContent_; // set while the frame placed is a centred one
    bool placing_ = false;
    bool restoring_ = false;
    QTimer saveTimer_;
    QTimer restoreTimer_;
    QTimer framingTimer_;
    int framingChecksDone_ = 0;
};
