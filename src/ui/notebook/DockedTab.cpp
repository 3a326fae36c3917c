/*
 * Runs the edge window around the pad: it slides the pad on hover, reports clicks and passes on
 * the unseen count. While shown, refreshTimer_ calls refresh once a second, which asks `working`
 * and checks for a compositor. setComposited switches the pad's shadow and the window mask
 * together, and placePad does the moving of the pad, so that the mask can follow it.
 */
#include "ui/notebook/DockedTab.h"

#include "platform/Clock.h"
#include "platform/WindowTraits.h"
#include "ui/notebook/DockedPad.h"

#include <QMouseEvent>
#include <QWindow>

namespace {
constexpr qreal hoverShift = 3;
constexpr int hoverMs = 200;
constexpr int refreshMs = 1000;
constexpr int padTop = 5;
} // namespace

DockedTab::DockedTab(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      pad_(new DockedPad(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tooltips only over the active window, and this one is never active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle("Pavix Notebook");
    setFixedSize(tabSize);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tooltip(0));
    hoverAnimation_.setDuration(hoverMs);
    hoverAnimation_.setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(&hoverAnimation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { placePad(value.toReal()); });
    refreshTimer_.setInterval(refreshMs);
    QObject::connect(&refreshTimer_, &QTimer::timeout, this, [this] { refresh(); });
    placePad(0);
}

// Unlike the badge, the tooltip gives the full count: 120 reads as 120 here and as 99 there.
QString DockedTab::tooltip(int unseen) {
    if (unseen < 1) return "Open the Pavix Notebook";
    return QString::number(unseen) + " new in the notebook. Click to open it.";
}

void DockedTab::setUnseen(int unseen) {
    pad_->setUnseen(unseen);
    setToolTip(tooltip(unseen));
}

void DockedTab::refresh() {
    if (working) pad_->setWorking(working(Clock::system().now()));
    // A compositor may start or stop while the tab is up; the once-a-second refresh follows it.
    if (isWindow() && windowHandle()) setComposited(WindowTraits::compositing(windowHandle()));
}

// composited_ and the pad's shadowed_ both start true and change together here, so an unchanged
// value needs no work.
void DockedTab::setComposited(bool composited) {
    if (composited_ == composited) return;
    composited_ = composited;
    pad_->setShadowed(composited);
    updateShape();
}

void DockedTab::updateShape() {
    if (composited_) {
        clearMask();
        return;
    }
    // The outline is in the pad's coordinates, so it is shifted by the pad's position; a move
    // therefore needs a new mask.
    setMask(pad_->outline().translated(pad_->pos()));
}

void DockedTab::setVisible(bool visible) {
    if (visible && isWindow()) {
        // The window manager forgets these states whenever the window is withdrawn; set them anew.
        winId();
        // winId has created the native window if there was none, so windowHandle can be used
        // before the first show.
        WindowTraits::showOnAllWorkspaces(windowHandle());
        setComposited(WindowTraits::compositing(windowHandle()));
    }
    QWidget::setVisible(visible);
    if (visible) {
        refresh();
        refreshTimer_.start();
    } else {
        refreshTimer_.stop();
        // Runs after the window is hidden, so a hovered pad jumps back without animation and the
        // next show starts flush.
        setHovering(false);
    }
}

void DockedTab::placePad(qreal shift) {
    shift_ = shift;
    const QMargins m = DockedPad::margins;
    // At rest padX is 46 - 38 = 8 and the widget sits at x 4, its right margin cut off by the
    // window's edge; at the full shift it sits at 1.
    pad_->move(qRound(padX(shift) - m.left()), padTop - m.top());
    if (!composited_) updateShape();
}

void DockedTab::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    hoverAnimation_.stop();
    if (!isVisible()) {
        placePad(hovering ? hoverShift : 0);
        return;
    }
    hoverAnimation_.setStartValue(shift_);
    hoverAnimation_.setEndValue(hovering ? hoverShift : 0.0);
    hoverAnimation_.start();
}

void DockedTab::enterEvent(QEnterEvent* event) {
    setHovering(true);
    QWidget::enterEvent(event);
}

void DockedTab::leaveEvent(QEvent* event) {
    setHovering(false);
    QWidget::leaveEvent(event);
}

void DockedTab::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
    // The tab is still used after onClick returns, so the callback must not delete it directly.
    QWidget::mouseReleaseEvent(event);
}
