/*
 * Lays out a Markdown table once at its natural size and paints it as a single widget inside a
 * view that scrolls sideways. The order in the grid's constructor matters: the column count and
 * numeric flags come first because the cells' fonts and alignment depend on them, then the cell
 * layouts, then the measuring that fixes the sizes painting reads. The grid has no way to change
 * its content afterwards, so a changed table needs a new widget.
 */
#include "ui/notebook/PadTable.h"

#include "text/MarkdownBlocks.h"
#include "ui/notebook/InkLayout.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qreal cellMargin = 10;
constexpr qreal cellPadding = 5; // above and below
constexpr qreal hairline = 0.5;
constexpr qreal rule = 1;

// The grid itself, at its ideal size: every cell laid out once, painted in one pass.
class TableGrid : public QWidget {
public:
    TableGrid(const QStringList& header, const QList<QStringList>& rows, qreal size) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const int count = PadTable::columns(header, rows);
        for (int column = 0; column < count; ++column)
            numeric_.push_back(PadTable::numeric(rows, column));
        // The header is row 0 even when it has no cells, so rows_ is not empty and the hairline
        // count in measure() cannot drop below zero.
        rows_.push_back(makeRow(header, count, size, true));
        for (const QStringList& row : rows)
            rows_.push_back(makeRow(row, count, size, false));
        measure(count);
    }

    QSize sizeHint() const override { return QSize(int(std::ceil(width_)), int(std::ceil(height_))); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        qreal y = 0;
        for (size_t r = 0; r < rows_.size(); ++r) {
            // A hairline goes before each row but the first and takes up height of its own;
            // measure() counts the same hairlines, so the last row ends exactly at height_.
            if (r > 0) {
                painter.fillRect(QRectF(0, y, width_, hairline), Paper::withOpacity(Paper::faint, 0.35));
                y += hairline;
            }
            paintRow(painter, rows_[r], y);
            y += rowHeights_[r];
        }
        const QColor ruleColor = Paper::withOpacity(Paper::ink, 0.7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ruleColor);
        // Both strong rules are drawn inside the grid's bounds and add no height: they lie in the
        // 5 of padding above the first row and below the last.
        painter.drawRoundedRect(QRectF(0, 0, width_, rule), rule / 2, rule / 2);
        painter.drawRoundedRect(QRectF(0, height_ - rule, width_, rule), rule / 2, rule / 2);
    }

private:
    using Row = std::vector<InkLayout>;

    Row makeRow(const QStringList& cells, int count, qreal size, bool heading) {
        Row row;
        for (int column = 0; column < count; ++column) {
            InkLayout cell;
            // A row shorter than the table yields empty text here, so each row ends up with
            // exactly `count` cells and can be indexed by column.
            const QString text = cells.value(column);
            QFont font;
            QColor color = Paper::ink;
            if (heading) {
                font = Fonts::dinCondensed(size + 1);
                font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
                color = Paper::faint;
            } else if (numeric_[column]) {
                font = Fonts::dinAlternate(size - 1);
            } else {
                font = avenirFont(size - 0.5);
            }
            cell.setStyled(MarkdownBlocks::inlineStyles(text), font, color, Paper::accent);
            cell.setWraps(false);
            cell.setMaxLines(PadTable::maxCellLines);
            // This covers the heading cell too, so it lines up with the right edge of the figures
            // below it.
            if (numeric_[column]) cell.setAlignment(Qt::AlignRight);
            row.push_back(std::move(cell));
        }
        return row;
    }

    // The first column starts flush with the table's left edge; later ones keep a margin before
    // their text.
    qreal leading(int column) const { return column == 0 ? 0 : cellMargin; }

    // Gives each column the width of its widest cell plus margins, and each row the height of its
    // tallest cell plus padding. Text 40 wide makes the first column 50 and a later one 60. Three
    // rows with text 16 high are 26 each, and with two hairlines of 0.5 the grid is 79 high.
    void measure(int count) {
        columnWidths_.assign(count, 0);
        for (const Row& row : rows_) {
            qreal height = 0;
            for (int column = 0; column < count; ++column) {
                const QSizeF text = row[column].naturalSize();
                columnWidths_[column] =
                    std::max(columnWidths_[column], leading(column) + text.width() + cellMargin);
                height = std::max(height, text.height() + 2 * cellPadding);
            }
            rowHeights_.push_back(height);
        }
        width_ = 0;
        for (qreal w : columnWidths_)
            width_ += w;
        height_ = hairline * qreal(rows_.size() - 1);
        for (qreal h : rowHeights_)
            height_ += h;
    }

    void paintRow(QPainter& painter, const Row& row, qreal y) const {
        // The index comes from the row's address, so `row` must be a reference to an element of
        // rows_; a copy would give a meaningless index.
        const size_t r = &row - rows_.data();
        qreal x = 0;
        for (size_t column = 0; column < row.size(); ++column) {
            const InkLayout& cell = row[column];
            // Takes the margins off again, leaving the width of the column's widest text. Cells
            // share this width, so right-aligned figures end at the same edge.
            const qreal textWidth = columnWidths_[column] - leading(int(column)) - cellMargin;
            const qreal textHeight = cell.heightFor(textWidth);
            // Cells of one row are centred against each other, as their fonts differ in height.
            const qreal top = y + (rowHeights_[r] - textHeight) / 2;
            cell.draw(painter, QPointF(x + leading(int(column)), top), textWidth);
            x += columnWidths_[column];
        }
    }

    std::vector<bool> numeric_;
    std::vector<Row> rows_;
    std::vector<qreal> columnWidths_;
    std::vector<qreal> rowHeights_;
    qreal width_ = 0;
    qreal height_ = 0;
};

} // namespace

PadTable::PadTable(const QStringList& header, const QList<QStringList>& rows, qreal size, QWidget* parent)
    : SideScroll(new TableGrid(header, rows, size), parent) {}

int PadTable::columns(const QStringList& header, const QList<QStringList>& rows) {
    qsizetype count = header.size();
    for (const QStringList& row : rows)
        count = std::max(count, row.size());
    return int(count);
}

// One non-empty cell that does not look numeric settles the answer. Missing and empty cells are
// skipped, so "12", "" and "7" still make a numeric column, while a column of nothing but empty
// cells stays left-aligned.
bool PadTable::numeric(const QList<QStringList>& rows, int column) {
    bool any = false;
    for (const QStringList& row : rows) {
        if (column >= row.size()) continue;
        const QString& cell = row[column];
        if (cell.isEmpty()) continue;
        if (!MarkdownBlocks::looksNumeric(cell)) return false;
        any = true;
    }
    return any;
}
