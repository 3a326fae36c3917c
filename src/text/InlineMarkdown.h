// The inline Markdown of card texts (strong, emphasis, code spans, strikethrough, links and autolinks)
// read into plain runs of styled text in one linear pass; nothing in the text can become markup.
#pragma once

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringView>

enum class InlineStyle : unsigned {
    Strong = 1 << 0,
    Emphasis = 1 << 1,
    Code = 1 << 2,
    Strikethrough = 1 << 3,
};
Q_DECLARE_FLAGS(InlineStyles, InlineStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(InlineStyles)

// A stretch of text with one set of styles; `link` is the destination as written, empty when none.
struct InlineRun {
    QString text;
    InlineStyles styles;
    QString link;
    bool operator==(const InlineRun&) const = default;
};

// Styled text: its runs in order, neighbours always differing in style or link, none empty.
struct StyledText {
    QList<InlineRun> runs;
    bool operator==(const StyledText&) const = default;

    QString plainText() const;
};

namespace InlineMarkdown {

// White space, line breaks included, stays as written. Anything that does not close (an emphasis
// marker, a bracket, a backtick run) stays as literal text.
StyledText parse(const QString& text);

} // namespace InlineMarkdown
