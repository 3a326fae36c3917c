/*
 * Lays items out in rows through three static functions that work on sizes alone: arrange() breaks
 * the items into rows, and sizeThatFits() and place() turn those rows into a total size or into
 * frames. The QLayout overrides feed them the items' sizes. Measuring and placing share arrange()
 * and sizesFor(), so the height promised for a width matches the rows drawn at it.
 */
#include "ui/WrapRow.h"

#include <algorithm>
#include <cmath>
#include <limits>

WrapRow::WrapRow(qreal spacing, QWidget* parent) : QLayout(parent), gap_(spacing) {
    // The size and geometry code here takes no account of margins, so they are kept at zero.
    setContentsMargins(0, 0, 0, 0);
}

WrapRow::~WrapRow() {
    // The layout owns its items until takeAt() hands one back to the caller.
    qDeleteAll(items_);
}

QList<WrapRow::Row> WrapRow::arrange(qreal width, const QList<QSizeF>& sizes, qreal spacing) {
    QList<Row> rows{Row{}};
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF item = sizes[i];
        Row* row = &rows.last();
        // With width 100 and spacing 10, items 40, 40 and 30 wide give 40, then 90, then 130, so
        // the third starts a new row. The first item of a row is exempt, which is how an oversized
        // one gets in.
        if (!row->items.isEmpty() && width < row->width + spacing + item.width()) {
            rows.append(Row{{}, row->y + row->height + spacing, 0, 0});
            row = &rows.last();
        }
        if (!row->items.isEmpty()) row->width += spacing;
        row->width += item.width();
        row->height = std::max(row->height, item.height());
        row->items.append(i);
    }
    // Without items the starting row stays empty; dropping it makes the result an empty list,
    // which sizeThatFits() counts as height 0.
    rows.removeIf([](const Row& row) { return row.items.isEmpty(); });
    return rows;
}

QSizeF WrapRow::sizeThatFits(std::optional<qreal> width, const QList<QSizeF>& sizes, qreal spacing) {
    // No width means an infinite one, so nothing wraps and everything lands in a single row.
    const QList<Row> rows = arrange(width.value_or(std::numeric_limits<qreal>::infinity()), sizes, spacing);
    const qreal height = rows.isEmpty() ? 0 : rows.last().y + rows.last().height;
    if (width) return {*width, height};
    qreal widest = 0;
    for (const Row& row : rows)
        widest = std::max(widest, row.width);
    return {widest, height};
}

QList<QRectF> WrapRow::place(const QRectF& area, const QList<QSizeF>& sizes, qreal spacing) {
    QList<QRectF> frames(sizes.size());
    for (const Row& row : arrange(area.width(), sizes, spacing)) {
        qreal x = area.left();
        for (int i : row.items) {
            frames[i] = QRectF(QPointF(x, area.top() + row.y), sizes[i]);
            x += sizes[i].width() + spacing;
        }
    }
    return frames;
}

void WrapRow::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* WrapRow::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

QList<QSizeF> WrapRow::idealSizes() const {
    QList<QSizeF> sizes;
    for (QLayoutItem* item : items_)
        sizes.append(item->isEmpty() ? QSizeF() : QSizeF(item->sizeHint()));
    return sizes;
}

QList<QSizeF> WrapRow::sizesFor(qreal width) const {
    // An item that can wrap its text (a long link) and is wider than the row is given the row's width
    // and the height it then needs; never cut where the row ends.
    QList<QSizeF> sizes = idealSizes();
    for (int i = 0; i < items_.size(); ++i) {
        QLayoutItem* item = items_[i];
        // An item 350 wide in a 200 wide row becomes 200 wide, and as tall as its text needs at
        // 200.
        if (sizes[i].width() > width && !item->isEmpty() && item->hasHeightForWidth())
            sizes[i] = QSizeF(width, item->heightForWidth(int(width)));
    }
    return sizes;
}

QSize WrapRow::sizeHint() const {
    const QSizeF ideal = sizeThatFits(std::nullopt, idealSizes(), gap_);
    // Rounded up, so a fraction of a pixel does not cost an item its place in the row.
    return {int(std::ceil(ideal.width())), int(std::ceil(ideal.height()))};
}

QSize WrapRow::minimumSize() const {
    // Never narrower than the widest item that cannot wrap.
    qreal widest = 0;
    for (int i = 0; i < items_.size(); ++i)
        if (!items_[i]->hasHeightForWidth()) widest = std::max(widest, idealSizes()[i].width());
    const int width = int(std::ceil(widest));
    return {width, heightForWidth(width)};
}

int WrapRow::heightForWidth(int width) const {
    return int(std::ceil(sizeThatFits(qreal(width), sizesFor(width), gap_).height()));
}

void WrapRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // Sizes and frames keep one entry per item in the same order, so frames[i] belongs to
    // items_[i].
    const QList<QRectF> frames = place(rect, sizesFor(rect.width()), gap_);
    for (int i = 0; i < items_.size(); ++i)
        items_[i]->setGeometry(frames[i].toRect());
}
