#include "ui/setup/SoftLayer.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace SoftLayer {

namespace {

// One box pass along rows (or, with `vertical`, columns) of premultiplied pixels, `half` to each side.
void boxPass(QImage& image, int half, bool vertical) {
    if (half <= 0) return;
    const int width = image.width();
    const int height = image.height();
    const int lines = vertical ? width : height;
    const int length = vertical ? height : width;
    const qsizetype stride = image.bytesPerLine() / 4;
    auto* pixels = reinterpret_cast<quint32*>(image.bits());
    const int window = 2 * half + 1;
    std::vector<quint32> line(length);
    for (int l = 0; l < lines; ++l) {
        quint32* first = vertical ? pixels + l : pixels + l * stride;
        const qsizetype step = vertical ? stride : 1;
        for (int i = 0; i < length; ++i)
            line[i] = first[i * step];
        int sum[4] = {0, 0, 0, 0};
        auto add = [&sum](quint32 pixel, int sign) {
            for (int c = 0; c < 4; ++c)
                sum[c] += sign * int((pixel >> (8 * c)) & 0xff);
        };
        // Pixels past the edges count as transparent.
        for (int i = 0; i <= half && i < length; ++i)
            add(line[i], 1);
        for (int i = 0; i < length; ++i) {
            quint32 out = 0;
            for (int c = 0; c < 4; ++c)
                out |= quint32((sum[c] + window / 2) / window) << (8 * c);
            first[i * step] = out;
            if (i + half + 1 < length) add(line[i + half + 1], 1);
            if (i - half >= 0) add(line[i - half], -1);
        }
    }
}

} // namespace

QList<int> boxes(qreal sigma) {
    // Three boxes of widths wl or wl + 2 whose variances add up to sigma².
    if (!(sigma > 0)) return {1, 1, 1};
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9) / (-4.0 * wl - 4));
    QList<int> sizes;
    for (int i = 0; i < 3; ++i)
        sizes << (i < m ? wl : wu);
    return sizes;
}

void blur(QImage& image, qreal sigma) {
    if (!(sigma > 0.2) || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int size : boxes(sigma)) {
        boxPass(image, (size - 1) / 2, false);
        boxPass(image, (size - 1) / 2, true);
    }
}

void paint(QPainter& painter, const QRectF& bounds, qreal radius, const QPointF& offset,
           const std::function<void(QPainter&)>& draw) {
    const qreal sigma = std::max<qreal>(0, radius / 2);
    // Room for the blur to spread: three standard deviations on every side.
    const qreal spread = std::ceil(3 * sigma) + 1;
    const QRectF area = bounds.adjusted(-spread, -spread, spread, spread);
    // The layer is as fine as the device pixels under the painter (its transform and pixel ratio).
    const qreal scale =
        std::clamp<qreal>(std::sqrt(std::abs(painter.deviceTransform().determinant())), 1e-3, 16);
    const QSize pixels(std::max(1, int(std::ceil(area.width() * scale))),
                       std::max(1, int(std::ceil(area.height() * scale))));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.scale(scale, scale);
        inner.translate(-area.topLeft());
        draw(inner);
    }
    blur(layer, sigma * scale);
    painter.save();
    painter.drawImage(QRectF(area.topLeft() + offset, area.size()), layer);
    painter.restore();
}

} // namespace SoftLayer
