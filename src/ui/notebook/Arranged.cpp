#include "ui/notebook/Arranged.h"

#include <QEvent>

int Arranged::heightAt(const QWidget* widget, int width) {
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

void Arranged::place(QWidget* child, const QRect& frame) {
    child->setGeometry(frame);
    if (auto* arranged = dynamic_cast<Arranged*>(child)) arranged->arrange();
}

qreal Arranged::firstBaseline(const QWidget* widget, int width) {
    if (const auto* view = dynamic_cast<const HasBaseline*>(widget)) return view->firstBaseline(width);
    return heightAt(widget, width);
}

void Arranged::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

bool Arranged::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // A child changed its size: place again and let the parent know this one may have changed too.
        arrange();
        updateGeometry();
        return true;
    }
    return QWidget::event(event);
}
