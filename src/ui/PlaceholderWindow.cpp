/*
 * Shows one centred, word-wrapped message in the theme's colours, and leaves the title, placement,
 * frame saving and presenting to a DesktopWindow helper.
 */
#include "ui/PlaceholderWindow.h"

#include "ui/DesktopWindow.h"
#include "ui/Theme.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {
constexpr QSize defaultSize{420, 300};

// A new window's frame: centred on the primary screen's available area.
QRect centred() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), defaultSize);
    // On a 1920 × 1080 area at the origin the centre is (959, 539), so the frame starts at (749,
    // 389).
    return {area.center() - QPoint(defaultSize.width() / 2, defaultSize.height() / 2), defaultSize};
}
} // namespace

// The helper takes this window as its QObject parent and is deleted with it, so no destructor is
// needed here.
PlaceholderWindow::PlaceholderWindow(const QString& title, const QString& message, const QString& frameName)
    : desktop_(new DesktopWindow(this, title, frameName)) {
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(message, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::bg1);
    palette.setColor(QPalette::WindowText, Theme::text);
    setPalette(palette);
    setAutoFillBackground(true);
    // The centred frame is only the fallback: one saved under the frame name wins.
    desktop_->place(centred());
}

void PlaceholderWindow::present(bool activate) {
    desktop_->present(activate);
}
