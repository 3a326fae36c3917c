// The pictures of the settings panes: the Agent pane's icon from the PNG files in the resources'
// "Settings" folder (a dark variant when there is one and the appearance is dark), and the
// application's own icon, the setup orb on a dark tile, for the About pane.
#pragma once

#include "setup/SettingsSelection.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace PaneIcon {
// The file for an icon name ("Claude") and size word ("Small" or "Big"): "PaneIcon-<name>-<size>" with
// "-dark@2x.png" when dark and that file exists, else "@2x.png"; empty when neither exists.
QString file(const QString& resources, const QString& name, const QString& size, bool dark);
// The image of that file in the bundle's resources, or a null image.
QImage image(const QString& name, const QString& size, bool dark);
// The application's icon drawn at `side` logical pixels and the given pixel ratio.
QImage appIcon(qreal side, qreal devicePixelRatio = 1);
} // namespace PaneIcon

// A pane's picture in a square: the pane icon (the About pane: the application's icon) fit into it.
class PaneIconView : public QWidget {
public:
    // `side` is the square's; `size` the icon size word.
    PaneIconView(SettingsPane pane, const QString& size, int side, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsPane pane_;
    QString size_;
};
