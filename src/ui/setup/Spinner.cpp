/*
 * Works out the leading spoke from the clock at each paint and stores no animation step: the timer
 * only asks for repaints, so a late one never slows the turn. Showing the widget starts the timer
 * and hiding it stops it. With a pinned clock, repaints keep giving the same picture.
 */
#include "ui/setup/Spinner.h"

#include "platform/Clock.h"

#include <QPainter>
#include <cmath>

namespace {
constexpr int spokes = 12;
// Whole-number division gives 83 ms, just under the 83.3 ms for which a spoke leads.
constexpr int frameMs = 1000 / spokes;
} // namespace

Spinner::Spinner(Size size, QWidget* parent) : QWidget(parent), size_(size), clock_(&Clock::system()) {
    setFixedSize(sizeHint());
    timer_.setInterval(frameMs);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void Spinner::setClock(const Clock* clock) {
    clock_ = clock ? clock : &Clock::system();
    update();
}

// Only the fraction of the second counts: 2.5 gives half a turn, spoke 6, and -0.25 gives 0.75,
// spoke 9. The final remainder brings a fraction that rounds up to 1.0 back to spoke 0.
int Spinner::leadingSpoke(double seconds) {
    const double turns = seconds - std::floor(seconds);
    return int(turns * spokes) % spokes;
}

QSize Spinner::sizeHint() const {
    return size_ == Size::Large ? QSize(32, 32) : QSize(16, 16);
}

void Spinner::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal outer = side / 2;
    const qreal inner = outer * 0.5;
    const qreal thickness = std::max<qreal>(1.5, side / 12);
    // The remainder is taken over 1000 whole seconds, so the turn doesn't jump where it wraps.
    const int lead = leadingSpoke(double(clock_->nowMs() % 1'000'000) / 1000.0);
    painter.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < spokes; ++i) {
        // Spokes fade behind the leading one, clockwise from the top.
        const int behind = (lead - i + spokes) % spokes;
        QColor color = Qt::white;
        color.setAlphaF(0.25 + 0.65 * (1.0 - double(behind) / spokes));
        painter.setPen(QPen(color, thickness, Qt::SolidLine, Qt::RoundCap));
        const double angle = 2 * M_PI * i / spokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        // Stops half a pen's width early, as the round cap reaches that much further.
        painter.drawLine(direction * inner, direction * (outer - thickness / 2));
    }
}
