/*
 * Escapes values for one cell of a Markdown table and splits a table row back into cells. fields()
 * trims the cells but leaves the backslashes in, so they compare with what text() returns, not
 * with the raw value.
 */
#include "setup/MarkdownCell.h"

#include "text/TextChars.h"

namespace MarkdownCell {

namespace {

bool isUnsafe(char32_t c) {
    return TextChars::isControlOrFormat(c) || c == 0x2028 || c == 0x2029;
}

int longestBacktickRun(const QString& text) {
    int longest = 0, run = 0;
    for (const QChar c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

QString text(const QString& value) {
    const QString clean = TextChars::withoutCodePoints(value, isUnsafe);
    QString escaped;
    escaped.reserve(clean.size());
    for (const QChar c : clean) {
        if (c == '\\' || c == '|' || c == '`') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

QString code(const QString& value) {
    QString clean = TextChars::withoutCodePoints(value, isUnsafe);
    // Markdown tables split a row at pipes even inside a code span, so they need the backslash
    // here too.
    clean.replace('|', QStringLiteral("\\|"));
    // One backtick longer than the longest run inside, so that no run in the value can close the
    // span.
    const QString fence(longestBacktickRun(clean) + 1, '`');
    // A span that starts or ends with a backtick needs a space between it and the fence.
    const bool pad = clean.startsWith('`') || clean.endsWith('`');
    const QString inner = pad ? ' ' + clean + ' ' : clean;
    return fence + inner + fence;
}

QStringList fields(const QString& line) {
    QStringList result;
    QString field;
    bool escaped = false;
    auto finish = [&] { result << TextChars::trimmedSpacesAndTabs(field).toString(); };
    for (const QChar c : line) {
        if (c == '|' && !escaped) {
            finish();
            field.clear();
            continue;
        }
        // A backslash that is itself escaped does not escape: after two of them a pipe ends the
        // cell, after one it belongs to it.
        escaped = c == '\\' && !escaped;
        field += c;
    }
    finish();
    return result;
}

} // namespace MarkdownCell
