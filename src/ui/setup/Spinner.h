// An indeterminate progress indicator: twelve spokes around a centre, the brightest one turning once a
// second. Large (32) for the window's first check, small (16) beside a row's buttons; it turns only
// while it is on screen.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class Clock;

class Spinner : public QWidget {
public:
    enum class Size { Small, Large };

    explicit Spinner(Size size, QWidget* parent = nullptr);
    // Tests and renders pin the time.
    void setClock(const Clock* clock);
    bool turning() const { return timer_.isActive(); }

    // The spoke that is brightest at `seconds` (0 to 11).
    static int leadingSpoke(double seconds);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Size size_;
    const Clock* clock_;
    QTimer timer_;
};
