/*
 * Turns a symbol name into a tinted picture. paint fits a square into its area and asks image for
 * the pixels; image gets the icon's path from file, renders the SVG and recolours it. A name
 * without a usable icon ends as a null image, which paint skips, and a log entry.
 */
#include "ui/paper/Symbols.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <cmath>

namespace {

const Log& log() {
    static const Log instance("symbols");
    return instance;
}

void reportMissing(const QString& name) {
    // Kept for the life of the process, since a view may ask for the same missing icon on every
    // repaint.
    static QSet<QString> reported;
    if (reported.contains(name)) return;
    reported.insert(name);
    log().error("no icon for symbol %{public}s", qPrintable(name));
}

} // namespace

const QStringList& Symbols::names() {
    static const QStringList all{
        "text.bubble",
        "mic",
        "mic.fill",
        "xmark",
        "sidebar.right",
        "ellipsis",
        "hand.thumbsup",
        "hand.thumbsup.fill",
        "hand.thumbsdown",
        "hand.thumbsdown.fill",
        "square.and.arrow.up",
        "square.and.arrow.up.fill",
        // The setup window and the settings.
        "terminal",
        "waveform.circle",
        "sparkle",
        "books.vertical",
        "circle",
        "arrow.up.right",
        "checkmark",
        "checklist",
        "folder",
        "chevron.right",
    };
    return all;
}

QString Symbols::file(const QString& name) {
    // Names are fixed by the views; anything else (a path, "..") is not a symbol.
    if (!names().contains(name)) return {};
    const QString resources = Bundle::main().resourcesPath();
    if (resources.isEmpty()) return {};
    const QString path = resources + "/icons/" + name + ".svg";
    // A listed name whose icon is not installed also comes back empty.
    return QFileInfo(path).isFile() ? path : QString();
}

QImage Symbols::image(const QString& name, const QSizeF& size, const QColor& color, qreal devicePixelRatio) {
    const QString path = file(name);
    if (path.isEmpty()) {
        reportMissing(name);
        return {};
    }
    QSvgRenderer renderer(path);
    if (!renderer.isValid()) {
        reportMissing(name);
        return {};
    }
    // Rounded up so that a fraction keeps its pixel: 13 at ratio 1.5 is 19.5, giving 20.
    const QSize pixels(std::ceil(size.width() * devicePixelRatio),
                       std::ceil(size.height() * devicePixelRatio));
    // At least one pixel each way, because a null image means failure to callers.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(), QSizeF(pixels)));
        // The icons are drawn in black; the colour replaces it, keeping the shape's coverage.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    // Set only after painting: with a ratio of 2 set earlier, the painter would work in logical
    // units and the pixel-sized target would overshoot the image.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

void Symbols::paint(QPainter& painter, const QRectF& area, const QString& name, const QColor& color) {
    const qreal side = std::min(area.width(), area.height());
    if (side <= 0) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QImage symbol = image(name, QSizeF(side, side), color, ratio);
    if (symbol.isNull()) return;
    const QRectF target(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    painter.drawImage(target, symbol);
}
