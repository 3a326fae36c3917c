/*
 * Renders a widget to an image without showing it: settles fonts, size and layouts first, then
 * paints into a transparent buffer at the given scale. Saving goes through the same render and
 * writes the result as PNG.
 */
#include "ui/RenderToPng.h"

#include "platform/Log.h"
#include "ui/paper/Fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace {
const Log& log() {
    static const Log instance("render");
    return instance;
}

// Lays out the widget and its children without putting anything on screen.
void settle(QWidget& widget) {
    widget.ensurePolished();
    // A size hint may be invalid (-1 × -1), so at least one pixel each way is kept.
    if (widget.size().isEmpty()) widget.resize(widget.sizeHint().expandedTo(QSize(1, 1)));
    if (QLayout* layout = widget.layout()) layout->activate();
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        child->ensurePolished();
        if (QLayout* layout = child->layout()) layout->activate();
    }
    // Layout requests still queued are delivered now, as painting will not wait for the event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}
} // namespace

QImage RenderToPng::render(QWidget& widget, qreal scale) {
    // Written as a negation so that NaN falls back to 1 as well.
    if (!(scale > 0)) scale = 1;
    // Text that names no face would follow the desktop's font; for the render it takes a fixed one.
    const bool inheritsFont = !widget.testAttribute(Qt::WA_SetFont);
    if (inheritsFont) widget.setFont(Fonts::system(13));
    settle(widget);
    // Rounded up so no edge is lost: 101 logical pixels at 1.5 need 152.
    const QSize pixels(int(std::ceil(widget.width() * scale)), int(std::ceil(widget.height() * scale)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QWidget::RenderFlags flags = QWidget::DrawChildren;
    if (!widget.testAttribute(Qt::WA_TranslucentBackground)) flags |= QWidget::DrawWindowBackground;
    widget.render(&image, QPoint(), QRegion(), flags);
    // A default font clears the one set above, so the widget inherits its font again.
    if (inheritsFont) widget.setFont(QFont());
    return image;
}

bool RenderToPng::save(QWidget& widget, const QString& path, qreal scale) {
    const QImage image = render(widget, scale);
    QDir().mkpath(QFileInfo(path).path());
    if (image.save(path, "PNG")) return true;
    log().error("cannot write the render to %s", qPrintable(path));
    return false;
}
