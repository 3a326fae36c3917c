// The byline's faces: the speakers' avatars in one row, each overlapping the one before and ringed in the
// page colour so the overlap reads; the name of the face under the pointer as its tooltip.
#pragma once

#include "ui/PersonAvatar.h"

#include <QColor>
#include <QList>
#include <QWidget>

class FaceStack : public QWidget {
public:
    static constexpr qreal diameter = 26;
    static constexpr qreal overlap = 7;
    static constexpr qreal ring = 2;

    FaceStack(const QColor& ringColor, QWidget* parent = nullptr);

    void setSubjects(const QList<Subject>& subjects);
    const QList<Subject>& subjects() const { return subjects_; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF frame(int index) const;

    QColor ringColor_;
    QList<Subject> subjects_;
};
