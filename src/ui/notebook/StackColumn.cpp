/*
 * Places widgets one below the other and answers the size questions a parent layout asks. shown()
 * is the common filter: measuring and arranging both go through it, so a hidden item affects
 * neither. heightForWidth() and arrange() add up spacing, top insets and item heights in the same
 * way and must be changed together, or the items would no longer fill the height that was asked
 * for.
 */
#include "ui/notebook/StackColumn.h"

#include <algorithm>

StackColumn::StackColumn(int spacing, QWidget* parent) : Arranged(parent), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StackColumn::add(QWidget* item, int top, int leading) {
    item->setParent(this);
    items_.append({item, top, leading});
    // A new widget counts as hidden and shown() would skip it, so it is shown here; one its caller
    // hid explicitly stays hidden.
    if (!item->testAttribute(Qt::WA_WState_ExplicitShowHide)) item->show();
    arrange();
    updateGeometry();
}

void StackColumn::removeAll() {
    for (const Item& item : std::as_const(items_)) {
        // The items remain children until the event loop deletes them; hiding makes them vanish at
        // once.
        item.widget->hide();
        item.widget->deleteLater();
    }
    items_.clear();
    updateGeometry();
}

QList<QWidget*> StackColumn::items() const {
    QList<QWidget*> widgets;
    for (const Item& item : items_)
        widgets.append(item.widget);
    return widgets;
}

QList<StackColumn::Item> StackColumn::shown() const {
    QList<Item> result;
    for (const Item& item : items_) {
        if (!item.widget->isHidden()) result.append(item);
    }
    return result;
}

QSize StackColumn::sizeHint() const {
    const QMargins margins = contentsMargins();
    int width = 0;
    for (const Item& item : shown())
        width = std::max(width, item.leading + item.widget->sizeHint().width());
    width += margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

// Without margins, at spacing 8, items 20 and 30 high, the second with top 4, give 20 + 8 + 4 + 30
// = 62. A leading inset wider than the stack leaves an item width 0, not a negative one.
int StackColumn::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const QList<Item> items = shown();
    int height = 0;
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) height += spacing_;
        height += items[i].top + heightAt(items[i].widget, std::max(0, inner - items[i].leading));
    }
    return height + margins.top() + margins.bottom();
}

qreal StackColumn::firstBaseline(int width) const {
    const QMargins margins = contentsMargins();
    const QList<Item> items = shown();
    // With no item to ask, the baseline is the stack's bottom edge, which here is just its
    // margins.
    if (items.isEmpty()) return heightForWidth(width);
    const Item& first = items.first();
    const int inner = std::max(0, width - margins.left() - margins.right() - first.leading);
    return margins.top() + first.top + Arranged::firstBaseline(first.widget, inner);
}

void StackColumn::arrange() {
    const QRect area = contentsRect();
    int y = area.top();
    bool first = true;
    for (const Item& item : shown()) {
        if (!first) y += spacing_;
        first = false;
        y += item.top;
        const int width = std::max(0, area.width() - item.leading);
        const int height = heightAt(item.widget, width);
        place(item.widget, QRect(area.left() + item.leading, y, width, height));
        y += height;
    }
}
