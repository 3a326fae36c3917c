/*
 * Finds and loads the panes' picture files, paints the application's icon in code, and shows
 * either one in a fixed square widget. PaneIconView chooses at paint time: About gets the painted
 * icon, and other panes get a file looked up by icon name and size word. A missing picture travels
 * as an empty path, then a null image, and ends as an empty square.
 */
#include "ui/settings/PaneIcon.h"

#include "platform/Bundle.h"
#include "ui/setup/SetupMark.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace PaneIcon {

QString file(const QString& resources, const QString& name, const QString& size, bool dark) {
    // Without this, an empty folder would make the path start at "/Settings" in the root of the
    // file system.
    if (resources.isEmpty()) return {};
    const QString base = resources + "/Settings/PaneIcon-" + name + '-' + size;
    if (dark && QFileInfo(base + "-dark@2x.png").isFile()) return base + "-dark@2x.png";
    if (QFileInfo(base + "@2x.png").isFile()) return base + "@2x.png";
    return {};
}

QImage image(const QString& name, const QString& size, bool dark) {
    const QString path = file(Bundle::main().resourcesPath(), name, size, dark);
    if (path.isEmpty()) return {};
    QImage loaded(path);
    // The files are drawn at twice their size in points.
    if (!loaded.isNull()) loaded.setDevicePixelRatio(2);
    return loaded;
}

QImage appIcon(qreal side, qreal devicePixelRatio) {
    // Rounded up so that a fractional ratio loses no edge: 82 at 1.25 is 102.5, giving 103 pixels.
    // At least 1, so the image can be painted on even for a side of 0.
    const int pixels = std::max(1, int(std::ceil(side * devicePixelRatio)));
    QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    // Set before the painter opens, so that all drawing below is in logical units from 0 to
    // `side`.
    icon.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    // A margin of 6% on each side leaves 88% for the tile. The radius, outline and orb scale with
    // `side` too, so the icon keeps its proportions at any size.
    const QRectF tile(side * 0.06, side * 0.06, side * 0.88, side * 0.88);
    QPainterPath shape;
    shape.addRoundedRect(tile, side * 0.22, side * 0.22);
    QLinearGradient ground(tile.topLeft(), tile.bottomLeft());
    ground.setColorAt(0, QColor(58, 52, 86));
    ground.setColorAt(1, QColor(24, 22, 38));
    painter.fillPath(shape, ground);
    painter.strokePath(shape, QPen(QColor(255, 255, 255, 40), side / 56.0));
    // The orb at rest (its reference moment), large enough to fill the tile.
    WispLook look = WispLook::setup();
    look.scale = side / 92.0;
    look.draw(painter, QSizeF(side, side), QDateTime::fromMSecsSinceEpoch(978'307'200'000, Qt::UTC));
    return icon;
}

} // namespace PaneIcon

PaneIconView::PaneIconView(SettingsPane pane, const QString& size, int side, QWidget* parent)
    : QWidget(parent), pane_(pane), size_(size) {
    setFixedSize(side, side);
}

void PaneIconView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (pane_ == SettingsPane::About) {
        // Fit into the box: 82 of the header's 84, the whole of the sidebar's 28.
        const qreal side = width() >= 84 ? 82 : width();
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawImage(box, PaneIcon::appIcon(side, devicePixelRatioF()));
        return;
    }
    // The settings are always drawn in the dark appearance.
    const QImage image = PaneIcon::image(SettingsPanes::iconName(pane_), size_, true);
    if (image.isNull()) return;
    painter.drawImage(QRectF(rect()), image);
}
