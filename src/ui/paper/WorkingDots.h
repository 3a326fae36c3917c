// Three dots that pulse one after another while the agent is at work and rest at a quarter opacity
// otherwise. The look is a function of `active` and the time; the frame timer (20 a second at most)
// runs only while the dots are active and on screen.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class Clock;
class QPainter;

class WorkingDots : public QWidget {
public:
    WorkingDots(bool active, const QColor& color, qreal size, QWidget* parent = nullptr);

    void setActive(bool active);
    bool active() const { return active_; }
    void setColor(const QColor& color);
    // Tests and renders pin the time.
    void setClock(const Clock* clock);
    bool animating() const { return timer_.isActive(); }

    // Dot i's opacity at t seconds after 1 January 2001 UTC.
    static qreal opacity(int dot, double t, bool active);
    static double referenceSeconds(qint64 msSinceEpoch);
    // Draws the row centred in `area`.
    static void paint(QPainter& painter, const QRectF& area, bool active, const QColor& color, qreal size,
                      double t);
    static QSizeF rowSize(qreal size) { return {3 * size + 2 * 0.75 * size, size}; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void runTimer(bool onScreen);

    bool active_;
    QColor color_;
    qreal size_;
    const Clock* clock_;
    QTimer timer_;
};
