#include "text/TextChars.h"

#include <QChar>
#include <QTextBoundaryFinder>

namespace TextChars {

// Latin-1 answers come from the code point alone; the Unicode tables are asked only beyond it.
bool isSpaceOrTab(char32_t c) {
    if (c < 0x100) return c == ' ' || c == '\t' || c == 0xA0;
    return QChar::category(c) == QChar::Separator_Space;
}

bool isSpaceOrLineBreak(char32_t c) {
    return isSpaceOrTab(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControlOrFormat(char32_t c) {
    if (c < 0xA0) return c < 0x20 || c >= 0x7F;
    const auto category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool isNumber(char32_t c) {
    return QChar::isNumber(c);
}

namespace {

// Calls `visit` with each code point and the code units it spans.
template<typename Visit> void forEachCodePoint(QStringView text, Visit visit) {
    for (qsizetype at = 0; at < text.size();) {
        const QChar unit = text[at];
        if (unit.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            if (!visit(QChar::surrogateToUcs4(unit, text[at + 1]), text.sliced(at, 2))) return;
            at += 2;
        } else {
            if (!visit(char32_t(unit.unicode()), text.sliced(at, 1))) return;
            at += 1;
        }
    }
}

// Every character these trims remove lies in the Basic Multilingual Plane, so code units suffice.
template<typename Predicate> QStringView trimmed(QStringView text, Predicate remove) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && remove(text[begin].unicode()))
        ++begin;
    while (end > begin && remove(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

// Whether a position falls between the two halves of a surrogate pair. Qt's grapheme finder puts a
// boundary there after some scripts (a Thai letter before a character outside the BMP), and a cut
// there would leave two lone surrogates.
bool splitsPair(const QString& text, qsizetype at) {
    return at > 0 && at < text.size() && text[at - 1].isHighSurrogate() && text[at].isLowSurrogate();
}

// The next grapheme boundary that does not split a surrogate pair; -1 at the end.
qsizetype nextBoundary(QTextBoundaryFinder& finder, const QString& text) {
    qsizetype at = finder.toNextBoundary();
    while (at >= 0 && splitsPair(text, at))
        at = finder.toNextBoundary();
    return at;
}

} // namespace

QString withPairedSurrogates(const QString& text) {
    QString result = text;
    forEachCodePoint(text, [&](char32_t c, QStringView units) {
        if (units.size() == 1 && QChar::isSurrogate(c))
            result[units.data() - text.data()] = QChar(QChar::ReplacementCharacter);
        return true;
    });
    return result;
}

bool anyCodePoint(QStringView text, bool (*test)(char32_t)) {
    bool found = false;
    forEachCodePoint(text, [&](char32_t c, QStringView) { return !(found = test(c)); });
    return found;
}

QString withoutCodePoints(const QString& text, bool (*test)(char32_t)) {
    if (!anyCodePoint(text, test)) return text;
    QString kept;
    kept.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c, QStringView units) {
        if (!test(c)) kept += units;
        return true;
    });
    return kept;
}

QStringView trimmedSpacesAndTabs(QStringView text) {
    return trimmed(text, isSpaceOrTab);
}

QStringView trimmedSpacesAndLineBreaks(QStringView text) {
    return trimmed(text, isSpaceOrLineBreak);
}

QString firstCharacters(const QString& text, qsizetype count) {
    if (text.size() <= count) return text; // a character is at least one code unit
    if (count <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype kept = 0; kept < count; ++kept) {
        end = nextBoundary(finder, text);
        if (end < 0) return text;
    }
    return text.first(end);
}

QString firstCharactersWithin(const QString& text, qsizetype units) {
    if (text.size() <= units) return text;
    if (units <= 0) return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(units);
    qsizetype end = finder.isAtBoundary() ? units : finder.toPreviousBoundary();
    while (end > 0 && splitsPair(text, end))
        end = finder.toPreviousBoundary();
    if (end <= 0) end = splitsPair(text, units) ? units - 1 : units;
    return text.first(end);
}

qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (nextBoundary(finder, text) >= 0)
        ++count;
    return count;
}

} // namespace TextChars
