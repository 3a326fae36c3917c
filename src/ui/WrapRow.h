// A flow layout: items left to right, a new row whenever the next item would not fit the offered width,
// like words in a paragraph. Items keep their ideal size and are top-aligned in their row; one whose
// text can wrap and that is wider than the row takes the row's width and wraps.
#pragma once

#include <QLayout>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <optional>

class WrapRow : public QLayout {
public:
    struct Row {
        QList<int> items; // positions among the layout's items, in order
        qreal y = 0;      // the row's top
        qreal width = 0;  // the items' widths plus the gaps between them
        qreal height = 0; // the tallest item's height
        bool operator==(const Row&) const = default;
    };

    explicit WrapRow(qreal spacing, QWidget* parent = nullptr);
    ~WrapRow() override;

    // The rows for items of these ideal sizes in `width`; an item wider than the width gets a row of
    // its own and is not shrunk.
    static QList<Row> arrange(qreal width, const QList<QSizeF>& sizes, qreal spacing);
    // The size needed: the offered width (else the widest row) by the rows' height.
    static QSizeF sizeThatFits(std::optional<qreal> width, const QList<QSizeF>& sizes, qreal spacing);
    // Every item's frame in `area`.
    static QList<QRectF> place(const QRectF& area, const QList<QSizeF>& sizes, qreal spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> idealSizes() const;
    QList<QSizeF> sizesFor(qreal width) const;

    qreal gap_;
    QList<QLayoutItem*> items_;
};
