#include "ui/notebook/SideScroll.h"

#include <QScrollBar>
#include <QWheelEvent>

SideScroll::SideScroll(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::NoFocus);
    // The paper shows through: no frame, no viewport fill, nothing from the platform style.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    content->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    contentChanged();
}

void SideScroll::contentChanged() {
    if (QWidget* content = widget()) content->resize(content->sizeHint());
    updateGeometry();
}

QSize SideScroll::sizeHint() const {
    return widget() ? widget()->sizeHint() : QSize();
}

QSize SideScroll::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

int SideScroll::heightForWidth(int) const {
    return sizeHint().height();
}

void SideScroll::wheelEvent(QWheelEvent* event) {
    // Sideways swipes scroll the content; up and down belong to the page around it.
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y()) && horizontalScrollBar()->maximum() > 0) {
        QScrollArea::wheelEvent(event);
        return;
    }
    event->ignore();
}
