// Character classes and trimming shared by the text module: the white space, control and number
// tests that card texts, Markdown lines and CLI output are cleaned and read with.
#pragma once

#include <QString>
#include <QStringView>

namespace TextChars {

// Tab and the Unicode space separators (general category Zs): what "spaces and tabs" means here.
bool isSpaceOrTab(char32_t c);
// Spaces, tabs and line breaks: tab, Zs, U+000A to U+000D, U+0085, U+2028 and U+2029.
bool isSpaceOrLineBreak(char32_t c);
// General categories Cc and Cf.
bool isControlOrFormat(char32_t c);
// Unicode number characters (decimal digits, letter numbers and other numbers).
bool isNumber(char32_t c);

// Whether any code point of the text passes the test (an unpaired surrogate is tested as itself).
bool anyCodePoint(QStringView text, bool (*test)(char32_t));
// The text without the code points that pass the test.
QString withoutCodePoints(const QString& text, bool (*test)(char32_t));

// The text with every unpaired surrogate replaced by U+FFFD, so it encodes as valid UTF-8 and strict
// JSON readers take it.
QString withPairedSurrogates(const QString& text);

// The text without spaces and tabs at either end; carriage returns and line feeds stay.
QStringView trimmedSpacesAndTabs(QStringView text);
// The text without spaces, tabs and line breaks at either end.
QStringView trimmedSpacesAndLineBreaks(QStringView text);

// The first `count` user-perceived characters (grapheme clusters) of the text.
QString firstCharacters(const QString& text, qsizetype count);
// The longest run of whole characters at the start of the text that fits in `units` UTF-16 code units;
// when not even the first character fits (a letter with thousands of combining marks), that character is
// cut between code points.
QString firstCharactersWithin(const QString& text, qsizetype units);
// The number of user-perceived characters (grapheme clusters) in the text.
qsizetype characterCount(const QString& text);

} // namespace TextChars
