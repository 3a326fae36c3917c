/*
 * Lays out, measures, draws and hit-tests a block of text. The setters store their input and call
 * invalidate; the next query or draw goes through layOut, which builds the QTextLayout for the
 * asked width and keeps it until the width or the input changes. Callers work in shown units and
 * the layout in those of layoutFont_, so lengths are divided by scale_ on the way in and
 * multiplied by it on the way out.
 */
#include "ui/notebook/InkLayout.h"

#include "ui/paper/Fonts.h"

#include <QPainter>
#include <QTextLine>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {

// Wide enough to hold any card text on one line: the natural size is measured at this width.
constexpr qreal unbounded = 1e6;

// Line feeds become line separators, which QTextLayout breaks at; the length stays the same, so the
// formats keep their positions.
QString displayed(const QString& text) {
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    return shown;
}

// Strong text must stand out from its surroundings: a medium font goes to demi-bold, one already
// demi-bold goes to bold.
QFont::Weight stronger(int weight) {
    return weight < QFont::DemiBold ? QFont::DemiBold : QFont::Bold;
}

} // namespace

InkLayout::InkLayout() = default;
InkLayout::~InkLayout() = default;
InkLayout::InkLayout(InkLayout&&) noexcept = default;
InkLayout& InkLayout::operator=(InkLayout&&) noexcept = default;

void InkLayout::setText(const QString& text, const QFont& font, const QColor& color, const Formats& formats) {
    text_ = displayed(text);
    font_ = font;
    const Fonts::Drawn drawn = Fonts::drawn(font);
    layoutFont_ = drawn.font;
    scale_ = drawn.scale;
    color_ = color;
    formats_ = formats;
    // These links belong to the previous text. setStyled adds its own after calling setText and
    // must keep that order.
    runLinks_.clear();
    invalidate();
}

// Turns runs into character ranges, with start counting through every run, styled or not. For a
// plain "see " and a strong "docs" the result is one range at 4 of length 4.
InkLayout::Formats InkLayout::formats(const StyledText& styled, const QFont& font, const QColor& tint) {
    Formats result;
    int start = 0;
    for (const InlineRun& run : styled.runs) {
        const int length = int(run.text.size());
        QTextCharFormat format;
        bool styledRun = false;
        if (run.styles.testFlag(InlineStyle::Strong)) {
            format.setFontWeight(stronger(font.weight()));
            styledRun = true;
        }
        if (run.styles.testFlag(InlineStyle::Emphasis)) {
            format.setFontItalic(true);
            styledRun = true;
        }
        if (run.styles.testFlag(InlineStyle::Code)) {
            // Sized within the layout's font (twice as large for a half size, see Fonts::drawn).
            const Fonts::Drawn drawn = Fonts::drawn(font);
            format.setFontFamilies({Fonts::monospaced(12).family()});
            // With a scale of 0.5, a code size of 11.5 becomes 23 here and is 11.5 again when
            // drawn.
            format.setProperty(QTextFormat::FontPixelSize, qRound(Fonts::codeSize(font) / drawn.scale));
            styledRun = true;
        }
        if (run.styles.testFlag(InlineStyle::Strikethrough)) {
            format.setFontStrikeOut(true);
            styledRun = true;
        }
        if (!run.link.isEmpty()) {
            format.setForeground(tint);
            styledRun = true;
        }
        if (styledRun) result.append({start, length, format});
        start += length;
    }
    return result;
}

void InkLayout::setStyled(const StyledText& styled, const QFont& font, const QColor& color,
                          const QColor& tint) {
    setText(styled.plainText(), font, color, formats(styled, font, tint));
    int start = 0;
    for (const InlineRun& run : styled.runs) {
        // Unlinked runs are recorded too, with an empty link, since linkAt needs to know where a
        // link ends.
        runLinks_.append({start, run.link});
        start += int(run.text.size());
    }
}

void InkLayout::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    invalidate();
}

void InkLayout::setMaxLines(int lines) {
    // 0 means no limit, and a negative count is treated as 0.
    maxLines_ = std::max(0, lines);
    invalidate();
}

void InkLayout::setWraps(bool wraps) {
    wraps_ = wraps;
    invalidate();
}

void InkLayout::setUnderlined(bool underlined, const QColor& color) {
    underlined_ = underlined;
    underlineColor_ = color;
    invalidate();
}

void InkLayout::invalidate() {
    layout_.reset();
    laidOutWidth_ = -1;
}

void InkLayout::layOut(qreal width) const {
    // Only one width is kept, so alternating between two widths lays the text out anew each time.
    if (layout_ && laidOutWidth_ == width) return;
    layout_ = std::make_unique<QTextLayout>(text_, layoutFont_);
    Formats all = formats_;
    if (underlined_ && !text_.isEmpty()) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        if (underlineColor_.isValid()) underline.setUnderlineColor(underlineColor_);
        all.append({0, int(text_.size()), underline});
    }
    layout_->setFormats(all);
    QTextOption option;
    option.setWrapMode(wraps_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(alignment_);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    qreal y = 0;
    // Text past maxLines_ gets no line, so it is neither measured nor drawn.
    for (int lines = 0; maxLines_ == 0 || lines < maxLines_; ++lines) {
        QTextLine line = layout_->createLine();
        if (!line.isValid()) break;
        // At scale 0.5, 200 shown px are 400 layout units; a negative width counts as 0.
        line.setLineWidth(std::max<qreal>(width, 0) / scale_);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout_->endLayout();
    laidOutWidth_ = width;
}

QSizeF InkLayout::naturalSize() const {
    // Empty text gives an invalid QSizeF of -1 × -1, whereas heightFor gives 0.
    if (text_.isEmpty()) return {};
    layOut(unbounded);
    qreal widest = 0;
    for (int i = 0; i < layout_->lineCount(); ++i)
        widest = std::max(widest, layout_->lineAt(i).naturalTextWidth());
    return {std::ceil(widest * scale_), heightFor(unbounded)};
}

qreal InkLayout::heightFor(qreal width) const {
    if (text_.isEmpty()) return 0;
    layOut(width);
    const int count = layout_->lineCount();
    if (count == 0) return 0;
    const QTextLine last = layout_->lineAt(count - 1);
    return std::ceil((last.y() + last.height()) * scale_);
}

qreal InkLayout::firstBaseline(qreal width) const {
    if (text_.isEmpty()) return 0;
    layOut(width);
    if (layout_->lineCount() == 0) return 0;
    return (layout_->lineAt(0).y() + layout_->lineAt(0).ascent()) * scale_;
}

int InkLayout::lineCount(qreal width) const {
    if (text_.isEmpty()) return 0;
    layOut(width);
    return layout_->lineCount();
}

void InkLayout::draw(QPainter& painter, const QPointF& origin, qreal width) const {
    if (text_.isEmpty()) return;
    layOut(width);
    painter.save();
    // The default colour; ranges with a foreground of their own, such as links, override it.
    painter.setPen(color_);
    painter.translate(origin);
    painter.scale(scale_, scale_);
    layout_->draw(&painter, QPointF());
    painter.restore();
}

bool InkLayout::hasLinks() const {
    return std::any_of(runLinks_.begin(), runLinks_.end(),
                       [](const auto& run) { return !run.second.isEmpty(); });
}

QString InkLayout::linkAt(const QPointF& shown, qreal width) const {
    if (runLinks_.isEmpty()) return {};
    layOut(width);
    const QPointF point = shown / scale_;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        // The lower edge is excluded, so a point on the border of two lines belongs to the second.
        if (point.y() < line.y() || point.y() >= line.y() + line.height()) continue;
        // Only the text itself counts: the blank beside a short line has no link.
        if (point.x() < line.x() || point.x() > line.x() + line.naturalTextWidth()) return {};
        const int position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        // The run holding the character: the last one starting at or before it.
        QString link;
        // With runs starting at 0, 4 and 9, position 6 passes 0 and 4, stops at 9 and takes the
        // link of the second run.
        for (const auto& [start, runLink] : runLinks_) {
            if (start > position) break;
            link = runLink;
        }
        return link;
    }
    return {};
}
