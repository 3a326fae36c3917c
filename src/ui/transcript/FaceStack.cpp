/*
 * Places the faces through frame(), which painting and the tooltip's hit test share, so both agree
 * on where a face is. A changed list of subjects alters the width asked of the layout as well as
 * the picture. Faces are painted from left to right, which puts each later one on top.
 */
#include "ui/transcript/FaceStack.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

FaceStack::FaceStack(const QColor& ringColor, QWidget* parent) : QWidget(parent), ringColor_(ringColor) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FaceStack::setSubjects(const QList<Subject>& subjects) {
    if (subjects == subjects_) return;
    subjects_ = subjects;
    updateGeometry();
    update();
}

QSize FaceStack::sizeHint() const {
    // The sum below would still give 26 - 19 = 7 px for an empty list.
    if (subjects_.isEmpty()) return {0, int(diameter)};
    // Each face after the first adds 19 px: three take 26 + 2 * 19 = 64.
    const qreal width = diameter + (subjects_.size() - 1) * (diameter - overlap);
    return {int(std::ceil(width)), int(diameter)};
}

QRectF FaceStack::frame(int index) const {
    return {index * (diameter - overlap), 0, diameter, diameter};
}

bool FaceStack::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const QPoint at = static_cast<QHelpEvent*>(event)->pos();
    // The later face lies on top, so it answers first.
    for (int i = int(subjects_.size()) - 1; i >= 0; --i) {
        if (frame(i).contains(at)) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), subjects_.at(i).name, this);
            return true;
        }
    }
    QToolTip::hideText();
    return true;
}

void FaceStack::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < subjects_.size(); ++i) {
        const QRectF face = frame(i);
        PersonAvatar::paint(painter, face, subjects_.at(i));
        painter.setPen(QPen(ringColor_, ring));
        painter.setBrush(Qt::NoBrush);
        // Drawn half the ring's width inside the frame, so that the whole stroke stays within it.
        painter.drawEllipse(face.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }
}
