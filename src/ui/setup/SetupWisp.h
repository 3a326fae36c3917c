// The animated orb at the top of the setup window: the listening look of the setup orb in a 130 × 76
// canvas, redrawn every frame while it is on screen. Only the float moves from frame to frame, so the
// mark is drawn once (per pixel ratio) and each frame lays that picture at the frame's height.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

class Clock;

class SetupWisp : public QWidget {
public:
    static constexpr QSize canvas{130, 76};

    explicit SetupWisp(QWidget* parent = nullptr);
    // Tests and renders pin the time.
    void setClock(const Clock* clock);
    bool animating() const { return timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The mark at rest, centred, with room above and below for the float, at that pixel ratio.
    const QImage& still(qreal ratio);

    const Clock* clock_;
    QTimer timer_;
    QImage still_;
};
