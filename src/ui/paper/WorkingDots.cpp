/*
 * Animates by recomputing, with no stored phase: a timer tick asks for a repaint, and paintEvent
 * reads the clock and derives the three opacities from that time. setActive, showEvent and
 * hideEvent go through runTimer, the one place that starts or stops the timer.
 */
#include "ui/paper/WorkingDots.h"

#include "platform/Clock.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 referenceDateMs = 978'307'200'000; // 2001-01-01 00:00:00 UTC
constexpr int frameMs = 50;
} // namespace

WorkingDots::WorkingDots(bool active, const QColor& color, qreal size, QWidget* parent)
    : QWidget(parent), active_(active), color_(color), size_(size), clock_(&Clock::system()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(frameMs);
    QObject::connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void WorkingDots::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // A hidden widget starts nothing here; showEvent starts the timer once it appears.
    runTimer(isVisible());
    update();
}

void WorkingDots::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

// The clock is borrowed, so it must outlive this widget or be replaced first; null goes back to
// the system clock.
void WorkingDots::setClock(const Clock* clock) {
    clock_ = clock ? clock : &Clock::system();
    update();
}

qreal WorkingDots::opacity(int dot, double t, bool active) {
    if (!active) return 0.25;
    // A negative sine is cut to 0, so a dot rests at 0.35 for half of each 1.57 s cycle and peaks
    // at 1; each next dot runs 0.225 s behind.
    return 0.35 + 0.65 * std::max(0.0, std::sin(4 * t - 0.9 * dot));
}

double WorkingDots::referenceSeconds(qint64 msSinceEpoch) {
    return double(msSinceEpoch - referenceDateMs) / 1000.0;
}

void WorkingDots::paint(QPainter& painter, const QRectF& area, bool active, const QColor& color, qreal size,
                        double t) {
    const QSizeF row = rowSize(size);
    const QPointF origin = area.center() - QPointF(row.width() / 2, row.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // The alpha goes into the painter's opacity instead; left in the brush too, it would count
        // twice.
        painter.setBrush(QColor(color.red(), color.green(), color.blue(), 255));
        painter.setOpacity(color.alphaF() * opacity(i, t, active));
        // A step is one dot plus a gap of 0.75 dot: size 4 puts dots at 0, 7 and 14 in a row 18
        // wide.
        painter.drawEllipse(QRectF(origin + QPointF(i * 1.75 * size, 0), QSizeF(size, size)));
    }
    painter.restore();
}

QSize WorkingDots::sizeHint() const {
    return rowSize(size_).toSize().expandedTo(QSize(1, 1));
}

void WorkingDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), active_, color_, size_, referenceSeconds(clock_->nowMs()));
}

void WorkingDots::showEvent(QShowEvent* event) {
    runTimer(true);
    QWidget::showEvent(event);
}

void WorkingDots::hideEvent(QHideEvent* event) {
    runTimer(false);
    QWidget::hideEvent(event);
}

void WorkingDots::runTimer(bool onScreen) {
    if (active_ && onScreen)
        timer_.start();
    else
        timer_.stop();
}
