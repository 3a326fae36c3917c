/*
 * Measures and places a mark and the text after it so that their first baselines meet. The size
 * hint, the height, the baseline and arrange() all rest on frames(), so what is reported and what
 * is placed agree for a width.
 */
#include "ui/notebook/MarkedLine.h"

#include "ui/notebook/InkText.h"

#include <algorithm>
#include <cmath>

MarkedLine::MarkedLine(int box, int gap, int leading, QWidget* parent)
    : Arranged(parent), box_(box), gap_(gap), leading_(leading), mark_(new InkText(this)),
      text_(new InkText(this)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MarkedLine::textWidth(int width) const {
    // A width too small for the inset, box and gap leaves the text 0, never a negative width.
    return std::max(0, width - leading_ - box_ - gap_);
}

MarkedLine::Frames MarkedLine::frames(int width) const {
    const int w = textWidth(width);
    const qreal markBase = mark_->ink().firstBaseline(box_);
    const qreal textBase = text_->ink().firstBaseline(w);
    // With the mark's baseline at 9 and the text's at 12, the mark starts at 3 and the text at 0.
    const qreal base = std::max(markBase, textBase);
    return {int(std::round(base - markBase)), int(mark_->ink().heightFor(box_)),
            int(std::round(base - textBase)), int(text_->ink().heightFor(w))};
}

QSize MarkedLine::sizeHint() const {
    const int width = leading_ + box_ + gap_ + text_->sizeHint().width();
    return {width, heightForWidth(width)};
}

int MarkedLine::heightForWidth(int width) const {
    return frames(width).height();
}

qreal MarkedLine::firstBaseline(int width) const {
    const Frames f = frames(width);
    return f.textTop + text_->ink().firstBaseline(textWidth(width));
}

void MarkedLine::arrange() {
    const Frames f = frames(width());
    place(mark_, QRect(leading_, f.markTop, box_, f.markHeight));
    place(text_, QRect(leading_ + box_ + gap_, f.textTop, textWidth(width()), f.textHeight));
}
