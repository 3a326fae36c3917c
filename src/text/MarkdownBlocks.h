// Cuts the short Markdown texts of cards, option lists and recaps into a flat list of blocks, styles
// spans of inline Markdown as plain runs of styled text (never markup), and tells numeric table cells.
#pragma once

#include "text/InlineMarkdown.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace MarkdownBlocks {

struct Block {
    enum class Kind { Paragraph, Heading, Code, List, Table };
    Kind kind = Kind::Paragraph;
    QString text;            // paragraph, heading
    QStringList lines;       // code
    QStringList items;       // list
    bool ordered = false;    // list
    QStringList header;      // table
    QList<QStringList> rows; // table
    bool operator==(const Block&) const = default;

    static Block paragraph(const QString& text) { return {Kind::Paragraph, text, {}, {}, false, {}, {}}; }
    static Block heading(const QString& text) { return {Kind::Heading, text, {}, {}, false, {}, {}}; }
    static Block code(const QStringList& lines) { return {Kind::Code, {}, lines, {}, false, {}, {}}; }
    static Block list(const QStringList& items, bool ordered) {
        return {Kind::List, {}, {}, items, ordered, {}, {}};
    }
    static Block table(const QStringList& header, const QList<QStringList>& rows) {
        return {Kind::Table, {}, {}, {}, false, header, rows};
    }
};

// The blocks of a text, kept in a process-wide memo of 512 texts.
QList<Block> parse(const QString& text);
QList<Block> parseUncached(const QString& text);

// The inline styles of a text (strong, emphasis, code, strikethrough and links), white space kept as
// written; kept in a process-wide memo of 4096 texts.
StyledText inlineStyles(const QString& text);
StyledText inlineStylesUncached(const QString& text);

// Whether a table cell reads as a number once ",", "%", "$" and "+" are taken out.
bool looksNumeric(const QString& text);

} // namespace MarkdownBlocks
