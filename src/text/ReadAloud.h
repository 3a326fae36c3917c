// Whether a spoken text is someone reading a card out: the card's title, or else the first line of its
// body, must have at least three quarters of its words spoken in the same order. Pure; any thread.
#pragma once

#include <QString>
#include <QStringList>

namespace ReadAloud {

inline constexpr double threshold = 0.75;
// The fewest words the spoken text and the compared card text must each have.
inline constexpr int minWords = 4;

bool matches(const QString& spoken, const QString& title, const QString& body);
// Lower-cased runs of letters and digits; everything else separates words.
QStringList words(const QString& text);
// The length of the longest common subsequence of two word lists.
int common(const QStringList& a, const QStringList& b);

} // namespace ReadAloud
