/*
 * Draws one text in one font and colour, cut to a single line or wrapped up to a line limit.
 * lines() decides what is shown at a given width, and the height, the baseline and the painting
 * all build on it and on lineHeight(), so they agree. Text is measured in the drawn font, which
 * may be larger than the font asked for, and the scale converts between the two. Setters ask for a
 * new layout where the size hints can change and otherwise just repaint.
 */
#include "ui/notebook/PaperText.h"

#include "ui/paper/Fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

PaperText::PaperText(const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), font_(font), drawn_(Fonts::drawn(font)), color_(color) {
    QWidget::setFont(font);
    // The layout may make the widget narrower or wider than its text; lines() then cuts or wraps
    // to the width it got.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void PaperText::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    updateGeometry();
    update();
}

// Each setter repaints only on a change: the header sets every value once a second, and a repaint of a
// text repaints the ruled paper under it.
void PaperText::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void PaperText::setFont(const QFont& font) {
    font_ = font;
    // Must be renewed along with the font, because measuring and painting read drawn_ and not
    // font_.
    drawn_ = Fonts::drawn(font);
    QWidget::setFont(font);
    updateGeometry();
    update();
}

void PaperText::setElide(Qt::TextElideMode elide) {
    if (elide == elide_) return;
    // No new layout is needed: the size hint measures the uncut text.
    elide_ = elide;
    update();
}

void PaperText::setMaxLines(int maxLines) {
    // Limits below 1 count as 1.
    if (qMax(1, maxLines) == maxLines_) return;
    maxLines_ = qMax(1, maxLines);
    QSizePolicy policy = sizePolicy();
    // Wrapped text takes the height its width needs; a single line keeps its own.
    policy.setHeightForWidth(maxLines_ > 1);
    policy.setVerticalPolicy(maxLines_ > 1 ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void PaperText::setAlignment(Qt::Alignment alignment) {
    if (alignment == alignment_) return;
    alignment_ = alignment;
    update();
}

void PaperText::setLineSpacing(qreal extra) {
    if (extra == extraSpacing_) return;
    extraSpacing_ = extra;
    updateGeometry();
    update();
}

qreal PaperText::lineHeight() const {
    // The extra spacing is in widget pixels and is not scaled: a drawn height of 30 at scale 0.5
    // with 2 extra gives 17.
    return QFontMetricsF(drawn_.font).height() * drawn_.scale + extraSpacing_;
}

QStringList PaperText::lines(qreal shownWidth) const {
    // Measured in the font the text is drawn from (twice as large for a half size).
    const qreal width = shownWidth / drawn_.scale;
    const QFontMetricsF metrics(drawn_.font);
    // The chosen elide mode applies to a single line; wrapped text is cut at its tail.
    if (maxLines_ == 1) return {metrics.elidedText(text_, elide_, width)};
    QTextLayout layout(text_, drawn_.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList result;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // With a limit of 3, two lines come from the layout and the third takes everything left.
        // simplified() turns line breaks in that rest into spaces, so it can stand on one line.
        if (result.size() == maxLines_ - 1) {
            // The last allowed line takes the rest of the text, cut at its tail.
            const QString rest = text_.mid(line.textStart()).simplified();
            result << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        result << text_.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // At least one line is returned, so an empty text still takes up a line's height.
    if (result.isEmpty()) result << QString();
    return result;
}

QString PaperText::shownText() const {
    return lines(width()).join('\n');
}

QSize PaperText::sizeHint() const {
    const QFontMetricsF metrics(drawn_.font);
    // Measures the whole text as one line, even when it may wrap. The spare pixel leaves room for
    // rounding, so a widget of this width need not cut its text.
    return QSize(int(std::ceil(metrics.horizontalAdvance(text_) * drawn_.scale)) + 1,
                 int(std::ceil(lineHeight())));
}

QSize PaperText::minimumSizeHint() const {
    return QSize(0, int(std::ceil(lineHeight())));
}

int PaperText::heightForWidth(int width) const {
    // Rounded up once for the whole block: three lines of 16.5 need 50, not 51.
    return int(std::ceil(lines(width).size() * lineHeight()));
}

qreal PaperText::top(int lineCount, int height) const {
    const qreal total = lineCount * lineHeight();
    // Text taller than the widget gives a negative start: 30 in a height of 20 starts at -5 and
    // overflows equally at both ends.
    if (alignment_ & Qt::AlignVCenter) return (height - total) / 2;
    if (alignment_ & Qt::AlignBottom) return height - total;
    return 0;
}

qreal PaperText::firstBaseline(int height) const {
    // Each line is centred in its step, as drawText centres it.
    const QFontMetricsF metrics(drawn_.font);
    const qreal scale = drawn_.scale;
    // Repeats the placement of paintEvent(), so the two must change together. The line count comes
    // from the widget's current width, whatever `height` is passed.
    return top(int(lines(width()).size()), height) + (lineHeight() - metrics.height() * scale) / 2 +
           metrics.ascent() * scale;
}

void PaperText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(drawn_.font);
    painter.setPen(color_);
    const QStringList shown = lines(width());
    const qreal step = lineHeight();
    qreal y = top(int(shown.size()), height());
    const qreal scale = drawn_.scale;
    painter.scale(scale, scale);
    for (const QString& line : shown) {
        // The painter is scaled, so widget coordinates are divided by the scale first: at 0.5, a y
        // of 20 is passed as 40 and lands at 20. The vertical alignment is already in y, so each
        // line is just centred in its step.
        painter.drawText(QRectF(0, y / scale, width() / scale, step / scale),
                         (alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, line);
        y += step;
    }
}
