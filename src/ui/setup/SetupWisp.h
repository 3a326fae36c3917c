// The animated orb at the top of the setup window: the listening look of the setup orb in a 130 × 76
// canvas, redrawn every frame while it is on screen.
#pragma once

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
    const Clock* clock_;
    QTimer timer_;
};
