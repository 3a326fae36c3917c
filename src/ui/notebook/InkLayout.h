// A piece of notebook text laid out for painting: plain characters with character formats built from
// the runs of inline Markdown (never from markup, so agent text cannot inject any), wrapped to a width.
#pragma once

#include "text/InlineMarkdown.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;

class InkLayout {
public:
    using Formats = QList<QTextLayout::FormatRange>;

    InkLayout();
    ~InkLayout();
    InkLayout(InkLayout&&) noexcept;
    InkLayout& operator=(InkLayout&&) noexcept;

    // Plain text in one font and colour, with optional formats over ranges of it.
    void setText(const QString& text, const QFont& font, const QColor& color, const Formats& formats = {});
    // Inline-styled text: strong, emphasis, code, strikethrough and links (drawn in `tint`).
    void setStyled(const StyledText& styled, const QFont& font, const QColor& color, const QColor& tint);
    // Right alignment is for numeric table cells; everything else is leading-aligned.
    void setAlignment(Qt::Alignment alignment);
    // 0: as many lines as the text needs.
    void setMaxLines(int lines);
    // Without wrapping a line breaks only where the text does (code, table cells).
    void setWraps(bool wraps);
    void setUnderlined(bool underlined, const QColor& color = {});

    const QString& text() const { return text_; }
    const QFont& font() const { return font_; }
    const QColor& color() const { return color_; }
    bool isEmpty() const { return text_.isEmpty(); }
    bool hasLinks() const;

    // The size without a width limit.
    QSizeF naturalSize() const;
    qreal heightFor(qreal width) const;
    // The first line's baseline from the top, at that width.
    qreal firstBaseline(qreal width) const;
    int lineCount(qreal width) const;
    // Draws the text laid out at `width` with its top-left corner at `origin`.
    void draw(QPainter& painter, const QPointF& origin, qreal width) const;
    // The link under a point (relative to the top-left corner) at that width; empty when none.
    QString linkAt(const QPointF& point, qreal width) const;

    // The character formats of inline runs over a base font; exposed for tests.
    static Formats formats(const StyledText& styled, const QFont& font, const QColor& tint);

private:
    void invalidate();
    void layOut(qreal width) const;

    QString text_;
    QFont font_;
    // What the text is laid out in, and the scale it is drawn at: a half size is laid out twice as large.
    QFont layoutFont_;
    qreal scale_ = 1;
    QColor color_;
    Formats formats_;
    QList<std::pair<int, QString>> runLinks_; // where each inline run starts, and its link (or empty)
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int maxLines_ = 0;
    bool wraps_ = true;
    bool underlined_ = false;
    QColor underlineColor_;

    mutable std::unique_ptr<QTextLayout> layout_;
    mutable qreal laidOutWidth_ = -1;
};
