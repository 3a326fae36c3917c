// A vertical stack, leading-aligned, a fixed spacing between its shown items, each item as wide as
// the stack (less its insets) and as high as it needs at that width.
#pragma once

#include "ui/notebook/Arranged.h"

#include <QList>

class StackColumn : public Arranged, public HasBaseline {
public:
    explicit StackColumn(int spacing, QWidget* parent = nullptr);

    // Takes the item as a child; `top` and `leading` inset it inside the stack. Hidden items take no
    // room and no spacing.
    void add(QWidget* item, int top = 0, int leading = 0);
    // Hides the items and deletes them later: a click in one of them may be what asked for this.
    void removeAll();
    QList<QWidget*> items() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    qreal firstBaseline(int width) const override;
    void arrange() override;

private:
    struct Item {
        QWidget* widget;
        int top;
        int leading;
    };
    QList<Item> shown() const;

    int spacing_;
    QList<Item> items_;
};
