/*
 * Splits a text at line feeds and walks the lines once, letting the first characters of each
 * trimmed line choose the kind of block. Plain lines gather in a pending paragraph, which is
 * flushed before another kind of block is appended, so blocks keep the order of the text. Each
 * reader takes the index of its first line and returns the index where reading goes on. The public
 * functions put process-wide memos in front of the uncached work, and the numeric test stands
 * apart from both.
 */
#include "text/MarkdownBlocks.h"

#include "text/TextChars.h"
#include "text/TextMemo.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace MarkdownBlocks {

namespace {

QStringView trimmed(QStringView line) {
    return TextChars::trimmedSpacesAndTabs(line);
}

bool isFence(QStringView trimmedLine) {
    return trimmedLine.startsWith(u"```");
}

std::optional<QStringView> unorderedItem(QStringView trimmedLine) {
    if (trimmedLine.startsWith(u"- ") || trimmedLine.startsWith(u"* ")) return trimmedLine.sliced(2);
    return std::nullopt;
}

// "12. item": numbers, a full stop and a space; "1.5" is not an item.
std::optional<QStringView> orderedItem(QStringView trimmedLine) {
    // For "12. item" the full stop is at 2 and the space at 3, so the item starts at 4. In "1.5" a
    // digit follows the full stop. A trimmed "1." has nothing after it and is no item either.
    const auto dot = trimmedLine.indexOf(u'.');
    if (dot <= 0 || dot + 1 >= trimmedLine.size() || trimmedLine[dot + 1] != u' ') return std::nullopt;
    if (TextChars::anyCodePoint(trimmedLine.first(dot), [](char32_t c) { return !TextChars::isNumber(c); }))
        return std::nullopt;
    return trimmedLine.sliced(dot + 2);
}

std::optional<QStringView> listItem(QStringView trimmedLine, bool ordered) {
    return ordered ? orderedItem(trimmedLine) : unorderedItem(trimmedLine);
}

// "|---|:--:|": a table's second line.
bool isSeparator(QStringView line) {
    const auto text = trimmed(line);
    // The leading pipe is required, so a bare "---" never turns the line above it into a table
    // header.
    if (!text.startsWith(u'|')) return false;
    bool dashes = false;
    for (const QChar c : text) {
        if (c == u'-')
            dashes = true;
        else if (c != u'|' && c != u':' && c != u' ')
            return false;
    }
    return dashes;
}

QStringList cells(QStringView line) {
    auto text = trimmed(line);
    // Only one outer pipe is dropped at each end, so "| a || b |" gives "a", "" and "b": empty
    // cells inside a row keep their column.
    if (text.startsWith(u'|')) text = text.sliced(1);
    if (text.endsWith(u'|')) text = text.chopped(1);
    QStringList cells;
    for (const auto cell : text.split(u'|'))
        cells.append(trimmed(cell).toString());
    return cells;
}

class BlockParser {
public:
    // The lines are views into the caller's string, which must outlive the parser; the blocks hold
    // copies made with toString.
    explicit BlockParser(const QString& text) : lines_(QStringView(text).split(u'\n')) {}

    QList<Block> run() {
        qsizetype at = 0;
        while (at < lines_.size())
            at = readLine(at);
        flush();
        return blocks_;
    }

private:
    qsizetype readLine(qsizetype at) {
        const auto line = trimmed(lines_[at]);
        if (line.isEmpty()) {
            flush();
            return at + 1;
        }
        if (isFence(line)) return readCode(at);
        // A line with a pipe opens a table only if a separator follows; otherwise it falls through
        // to the paragraph.
        if (line.startsWith(u'|') && at + 1 < lines_.size() && isSeparator(lines_[at + 1]))
            return readTable(at);
        if (unorderedItem(line)) return readList(at, false);
        if (orderedItem(line)) return readList(at, true);
        if (line.startsWith(u'#')) {
            flush();
            qsizetype level = 0;
            while (level < line.size() && line[level] == u'#')
                ++level;
            blocks_.append(Block::heading(trimmed(line.sliced(level)).toString()));
            return at + 1;
        }
        pending_.append(line.toString());
        return at + 1;
    }

    // Up to the next fence line, or to the end of the text when none closes it.
    qsizetype readCode(qsizetype at) {
        flush();
        QStringList code;
        qsizetype end = at + 1;
        // Only the fence test trims; the code line itself is stored with its indentation.
        for (; end < lines_.size() && !isFence(trimmed(lines_[end])); ++end)
            code.append(lines_[end].toString());
        blocks_.append(Block::code(code));
        // Steps over the closing fence. Without one this is one past the line count, which ends
        // the loop in run().
        return end + 1;
    }

    qsizetype readTable(qsizetype at) {
        flush();
        QList<QStringList> rows;
        // Skips the header and the separator. Rows may have more or fewer cells than the header.
        qsizetype end = at + 2;
        for (; end < lines_.size() && trimmed(lines_[end]).startsWith(u'|'); ++end)
            rows.append(cells(lines_[end]));
        blocks_.append(Block::table(cells(lines_[at]), rows));
        return end;
    }

    qsizetype readList(qsizetype at, bool ordered) {
        flush();
        QStringList items;
        qsizetype end = at;
        // The caller has already matched the first line, so at least one item is read and the
        // index advances. A blank line or an item of the other kind ends the list.
        for (; end < lines_.size(); ++end) {
            const auto item = listItem(trimmed(lines_[end]), ordered);
            if (!item) break;
            items.append(item->toString());
        }
        blocks_.append(Block::list(items, ordered));
        return end;
    }

    void flush() {
        if (pending_.isEmpty()) return;
        blocks_.append(Block::paragraph(pending_.join(u' ')));
        pending_.clear();
    }

    const QList<QStringView> lines_;
    QStringList pending_;
    QList<Block> blocks_;
};

TextMemo<QList<Block>>& parsedMemo() {
    static TextMemo<QList<Block>> memo(512);
    return memo;
}

TextMemo<StyledText>& styledMemo() {
    static TextMemo<StyledText> memo(4096);
    return memo;
}

// Numbers are read as the C library reads them in the C locale, whatever the user's locale is.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

bool isCWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

QList<Block> parse(const QString& text) {
    return parsedMemo().value(text, [&] { return parseUncached(text); });
}

QList<Block> parseUncached(const QString& text) {
    return BlockParser(text).run();
}

StyledText inlineStyles(const QString& text) {
    return styledMemo().value(text, [&] { return inlineStylesUncached(text); });
}

StyledText inlineStylesUncached(const QString& text) {
    return InlineMarkdown::parse(text);
}

bool looksNumeric(const QString& text) {
    QString rest = text;
    // Taken out before trimming, so "5 %" becomes "5 " and then "5". A minus sign stays for
    // strtod_l to read.
    rest.remove(u',').remove(u'%').remove(u'$').remove(u'+');
    const QByteArray number = TextChars::trimmedSpacesAndTabs(rest).toUtf8();
    // strtod would skip leading white space and stop at a NUL; neither counts as a number here.
    if (number.isEmpty() || isCWhite(number.front()) || number.contains('\0')) return false;
    char* end = nullptr;
    strtod_l(number.constData(), &end, cLocale());
    // The whole cell must be consumed: "$1,234.50" is read as "1234.50" to its end, while "12 km"
    // stops after "12". Other forms strtod knows, such as "1e5", "inf" and "nan", count as numbers
    // too.
    return end == number.constData() + number.size();
}

} // namespace MarkdownBlocks
