/*
 * Turns Markdown text into a column of widgets: build() parses the text and adds one view for each
 * block, in the parser's order. Paragraphs, headings and list items get inline styling, while code
 * keeps its characters as written and sits in a view that scrolls sideways. A changed text empties
 * the column and builds it again, so callers should fetch blocks() anew after setText().
 */
#include "ui/notebook/PadMarkdown.h"

#include "text/MarkdownBlocks.h"
#include "ui/notebook/InkText.h"
#include "ui/notebook/MarkedLine.h"
#include "ui/notebook/PadTable.h"
#include "ui/notebook/SideScroll.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"

#include <QPainter>

namespace {

InkText* styledText(const QString& text, const QFont& font, const QColor& color, const QColor& tint) {
    auto* label = new InkText;
    label->setStyled(MarkdownBlocks::inlineStyles(text), font, color, tint);
    return label;
}

// A list: each marker right-aligned in its box (18 wide for numbers, 10 for bullets), 6 to the text;
// numbered from 1 whatever numbers the text used.
StackColumn* listBlock(const QStringList& items, bool ordered, qreal size, const QColor& color,
                       const QColor& tint) {
    auto* list = new StackColumn(3);
    for (int i = 0; i < items.size(); ++i) {
        auto* line = new MarkedLine(ordered ? 18 : 10, 6);
        if (ordered)
            line->mark()->setPlain(QString::number(i + 1) + u'.', avenirFont(size), Paper::faint);
        else
            line->mark()->setPlain(QStringLiteral("•"), avenirFont(size, QFont::DemiBold), Paper::faint);
        // The alignment is set on the ink layout itself, past the label that owns it, so changed()
        // has to follow to let the label take it up.
        line->mark()->ink().setAlignment(Qt::AlignRight);
        line->mark()->changed();
        line->text()->setStyled(MarkdownBlocks::inlineStyles(items[i]), avenirFont(size), color, tint);
        list->add(line);
    }
    return list;
}

// Code lines as written, unstyled, in the monospaced face, padded 10 on the leading side and 2 above
// and below.
class CodeText : public QWidget {
public:
    CodeText(const QString& code, qreal size) {
        // Mouse events pass through to the scrolling view around the code.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        ink_.setText(code, Fonts::monospaced(size - 1.5), Paper::ink);
        // Unwrapped lines keep their full width, which is what gives the block something to
        // scroll.
        ink_.setWraps(false);
    }
    QSize sizeHint() const override {
        const QSizeF text = ink_.naturalSize();
        // The side padding counts once, the vertical one twice: text 200 wide and 30 high asks for
        // 210 by 34.
        return QSize(int(text.width()) + leadingPad, int(text.height()) + 2 * verticalPad);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        ink_.draw(painter, QPointF(leadingPad, verticalPad), ink_.naturalSize().width());
    }

private:
    static constexpr int leadingPad = 10;
    static constexpr int verticalPad = 2;
    InkLayout ink_;
};

// The rule over a code block's leading edge; it stays put while the code scrolls under it.
class CodeRule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Paper::withOpacity(Paper::faint, 0.6));
    }
};

// Stacks a thin rule over a scrolling code view. The two are siblings, so scrolling the code does
// not move the rule, and arrange() gives both the block's full height.
class CodeBlock : public Arranged {
public:
    CodeBlock(const QStringList& lines, qreal size)
        : scroll_(new SideScroll(new CodeText(lines.join(u'\n'), size), this)), rule_(new CodeRule(this)) {
        // The rule lies on top of the scroll view, so it must let mouse events through to it.
        rule_->setAttribute(Qt::WA_TransparentForMouseEvents);
        rule_->raise();
    }
    QSize sizeHint() const override { return scroll_->sizeHint(); }
    // The width does not matter here: code does not wrap, so a narrow block scrolls instead of
    // growing taller.
    int heightForWidth(int) const override { return scroll_->sizeHint().height(); }
    void arrange() override {
        place(scroll_, rect());
        place(rule_, QRect(0, 0, 1, height()));
    }

private:
    SideScroll* scroll_;
    CodeRule* rule_;
};

} // namespace

PadMarkdown::PadMarkdown(const QString& text, qreal size, const QColor& color, const QColor& tint,
                         QWidget* parent)
    : StackColumn(blockSpacing, parent), text_(text), size_(size), color_(color), tint_(tint) {
    build();
}

void PadMarkdown::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    build();
}

void PadMarkdown::build() {
    // Without this the new blocks would be added after those of the previous text.
    removeAll();
    for (const MarkdownBlocks::Block& block : MarkdownBlocks::parse(text_)) {
        switch (block.kind) {
        case MarkdownBlocks::Block::Kind::Paragraph:
            add(styledText(block.text, avenirFont(size_), color_, tint_));
            break;
        case MarkdownBlocks::Block::Kind::Heading:
            // Headings share one look whatever their level: with a base size of 13 they are 14 and
            // demi-bold, in ink rather than in the text colour.
            add(styledText(block.text, avenirFont(size_ + 1, QFont::DemiBold), Paper::ink, tint_));
            break;
        case MarkdownBlocks::Block::Kind::Code:
            add(new CodeBlock(block.lines, size_));
            break;
        case MarkdownBlocks::Block::Kind::List:
            add(listBlock(block.items, block.ordered, size_, color_, tint_));
            break;
        case MarkdownBlocks::Block::Kind::Table:
            // A table gets just the base size; it picks its own colours for text and links.
            add(new PadTable(block.header, block.rows, size_));
            break;
        }
    }
}
