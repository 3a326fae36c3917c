#include "ui/setup/SetupWisp.h"

#include "platform/Clock.h"
#include "ui/setup/SetupMark.h"

#include <QPainter>

namespace {
// About the display's rate; the orb moves slowly, so a missed frame does not show.
constexpr int frameMs = 16;
} // namespace

SetupWisp::SetupWisp(QWidget* parent) : QWidget(parent), clock_(&Clock::system()) {
    setFixedSize(canvas);
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setInterval(frameMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void SetupWisp::setClock(const Clock* clock) {
    clock_ = clock ? clock : &Clock::system();
    update();
}

void SetupWisp::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void SetupWisp::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

void SetupWisp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    WispLook::setup().draw(painter, size(), clock_->now());
}
