#include "ui/setup/SetupWisp.h"

#include "platform/Clock.h"
#include "ui/setup/SetupMark.h"

#include <QDateTime>
#include <QPainter>
#include <algorithm>
#include <cmath>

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

const QImage& SetupWisp::still(qreal ratio) {
    if (!still_.isNull() && still_.devicePixelRatio() == ratio) return still_;
    const WispLook look = WispLook::setup();
    // Room for the float, 4 × scale each way.
    const int room = int(std::ceil(4 * look.scale)) + 1;
    const QSize canvas = size() + QSize(0, 2 * room);
    still_ = QImage((QSizeF(canvas) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    still_.setDevicePixelRatio(ratio);
    still_.fill(Qt::transparent);
    QPainter painter(&still_);
    // At the reference moment sin(2t) = 0: the mark sits at the canvas centre.
    look.draw(painter, canvas, QDateTime::fromMSecsSinceEpoch(978'307'200'000, Qt::UTC));
    return still_;
}

void SetupWisp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const WispLook look = WispLook::setup();
    // As fine as the device pixels under the painter (a render may be finer than the screen).
    const qreal ratio =
        std::clamp<qreal>(std::sqrt(std::abs(painter.deviceTransform().determinant())), 1, 16);
    const QImage& mark = still(ratio);
    const qreal room = (mark.height() / mark.devicePixelRatio() - height()) / 2;
    const double t = WispLook::referenceSeconds(clock_->now());
    const qreal drop = WispLook::centre(size(), t, look.scale).y() - height() / 2.0;
    painter.drawImage(QPointF(0, drop - room), mark);
}
