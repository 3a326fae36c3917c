/*
 * Holds widgets in a wrapping layout, which answers the size questions and places the items when
 * arrange hands it the whole rectangle.
 */
#include "ui/notebook/FlowRow.h"

#include "ui/WrapRow.h"

FlowRow::FlowRow(int spacing, QWidget* parent) : Arranged(parent), row_(new WrapRow(spacing, this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowRow::add(QWidget* item) {
    item->setParent(this);
    row_->addWidget(item);
    // A child added to a widget already on screen stays hidden until it is shown.
    item->show();
    updateGeometry();
}

void FlowRow::removeAll() {
    while (QLayoutItem* item = row_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        // takeAt passes ownership of the layout item to the caller; the widget is freed
        // separately.
        delete item;
    }
    updateGeometry();
}

int FlowRow::count() const {
    return row_->count();
}

QSize FlowRow::sizeHint() const {
    return row_->sizeHint();
}

int FlowRow::heightForWidth(int width) const {
    return row_->heightForWidth(width);
}

void FlowRow::arrange() {
    row_->setGeometry(rect());
}
