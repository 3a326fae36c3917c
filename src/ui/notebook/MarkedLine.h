// A line of text with a mark before it (a list number or bullet, an option's tick, a "+" of its pros):
// the mark in a box of fixed width, a gap, then the wrapping text, both on the first text baseline.
#pragma once

#include "ui/notebook/Arranged.h"

class InkText;

class MarkedLine : public Arranged, public HasBaseline {
public:
    // `leading` insets the whole line.
    MarkedLine(int box, int gap, int leading = 0, QWidget* parent = nullptr);

    InkText* mark() const { return mark_; }
    InkText* text() const { return text_; }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    qreal firstBaseline(int width) const override;
    void arrange() override;

private:
    struct Frames {
        int markTop, markHeight, textTop, textHeight;
        int height() const { return std::max(markTop + markHeight, textTop + textHeight); }
    };
    int textWidth(int width) const;
    Frames frames(int width) const;

    int box_;
    int gap_;
    int leading_;
    InkText* mark_;
    InkText* text_;
};
