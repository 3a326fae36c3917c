// A line of notebook text in one font and colour: cut with "…" at its head or tail when it does not fit,
// or wrapped onto a few lines, reporting the height it needs at a width so layouts can follow it.
#pragma once

#include "ui/paper/Fonts.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class PaperText : public QWidget {
public:
    explicit PaperText(const QFont& font, const QColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    void setColor(const QColor& color);
    QColor color() const { return color_; }
    void setFont(const QFont& font);
    // One line cut where `elide` says (Qt::ElideLeft keeps the end of the text), or wrapped onto at most
    // `maxLines` lines (the last one cut at its tail) when maxLines > 1.
    void setElide(Qt::TextElideMode elide);
    Qt::TextElideMode elide() const { return elide_; }
    void setMaxLines(int maxLines);
    int maxLines() const { return maxLines_; }
    void setAlignment(Qt::Alignment alignment);
    void setLineSpacing(qreal extra);
    // The first line's baseline from the top, drawn in a widget `height` high.
    qreal firstBaseline(int height) const;
    // The text exactly as drawn at the widget's width, lines joined with "\n".
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines(qreal width) const;
    qreal lineHeight() const;
    // Where the first of so many lines starts in a widget `height` high.
    qreal top(int lineCount, int height) const;

    QString text_;
    QFont font_;
    Fonts::Drawn drawn_; // what the text is drawn from, and at what scale
    QColor color_;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    int maxLines_ = 1;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    qreal extraSpacing_ = 0;
};
