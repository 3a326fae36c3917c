/*
 * Prepares a setup link and hands it to the shared opener. For a panel link, prepare looks for a
 * visible top-level window by its title, shifts it sideways if needed and adds the point one
 * margin right of its frame; without a window or screen the link gets no position. The scheme is
 * set last, for every link.
 */
#include "ui/setup/PavixApp.h"

#include "core/PavixHost.h"
#include "platform/Opener.h"
#include "setup/PavixLink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QWidget>

namespace PavixApp {

namespace {

QWidget* visibleSetupWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->windowTitle() == QLatin1String(setupTitle) && window->isVisible()) return window;
    return nullptr;
}

} // namespace

QString prepare(const QString& link) {
    QString result = link;
    if (PavixLink::opensPanel(link)) {
        if (QWidget* window = visibleSetupWindow()) {
            QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
            if (screen) {
                const QRect visible = screen->availableGeometry();
                QRect frame = window->frameGeometry();
                const int left = PavixLink::placedLeft(frame, visible);
                if (left != frame.x()) {
                    // A top-level window's position is its frame's: the decoration moves with it.
                    window->move(left, frame.y());
                    // Kept in step by hand, since frameGeometry() may not report the move yet and
                    // the position below depends on it.
                    frame.moveLeft(left);
                }
                result =
                    PavixLink::withPosition(link, frame.x() + frame.width() + PavixLink::margin, frame.y());
            }
        }
    }
    return PavixLink::forScheme(result, PavixHost::current().scheme);
}

void open(const QString& link) {
    const QUrl url(prepare(link), QUrl::StrictMode);
    // QUrl accepts relative references as valid, hence the separate scheme check.
    if (!url.isValid() || url.scheme().isEmpty()) return;
    Opener::shared().open(url);
}

} // namespace PavixApp
