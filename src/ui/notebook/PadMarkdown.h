// A short Markdown text (a card body, a recap) drawn as a column of blocks in the paper look:
// paragraphs, headings, code and tables that scroll sideways, and lists numbered 1, 2, 3.
#pragma once

#include "ui/notebook/StackColumn.h"

#include <QColor>
#include <QString>

class PadMarkdown : public StackColumn {
public:
    // `size` is the base font size; `color` that of paragraphs and list items; links are drawn in `tint`.
    PadMarkdown(const QString& text, qreal size, const QColor& color, const QColor& tint,
                QWidget* parent = nullptr);

    // Rebuilds the blocks only when the text changed.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The block views, in order (none for an empty text).
    QList<QWidget*> blocks() const { return items(); }

    static constexpr int blockSpacing = 8;

private:
    void build();

    QString text_;
    qreal size_;
    QColor color_;
    QColor tint_;
};
