#include "ui/notebook/Popover.h"

#include "ui/paper/Paper.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// The gap between the button and the popover.
constexpr int gap = 4;
} // namespace

Popover::Popover(QWidget* content, QWidget* anchor)
    : QWidget(anchor ? anchor->window() : nullptr, Qt::Popup), content_(content), anchor_(anchor) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    setFixedSize(content_->size());
}

void Popover::open() {
    QPoint at(0, 0);
    if (anchor_) {
        const QPoint below = anchor_->mapToGlobal(QPoint(anchor_->width() / 2, anchor_->height() + gap));
        at = QPoint(below.x() - width() / 2, below.y());
        if (QScreen* screen = anchor_->screen()) {
            const QRect room = screen->availableGeometry();
            at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - width())));
        }
    }
    move(at);
    show();
}

void Popover::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        // The click that closes the popover would otherwise reach its own button and open it again.
        if (anchor_ && anchor_->rect().contains(anchor_->mapFromGlobal(event->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onClosed) onClosed();
}

void Popover::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Paper::sheet);
    painter.setPen(Paper::withOpacity(Paper::ink, 0.25));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
