/*
 * Splits speech and card text into words and measures how many of the card's words turn up, in
 * order, in the speech. matches() drives it: words() normalises both sides, and reads() turns the
 * count from common() into a share. No state outlives a call.
 */
#include "text/ReadAloud.h"

#include <QList>
#include <algorithm>

namespace ReadAloud {

namespace {

// Combining marks belong to the letter they follow; a decomposed "é" stays one word.
bool isWordCharacter(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        return QChar::isLetterOrNumber(c);
    }
}

// The card's words are the reference: the share is taken over them, however much else was said.
bool reads(const QStringList& card, const QStringList& spoken) {
    if (card.size() < minWords) return false;
    // The size check above also keeps this from dividing by zero. Of 5 card words, 4 found give
    // 0.8 and pass, 3 give 0.6 and fail.
    return double(common(card, spoken)) / double(card.size()) >= threshold;
}

QString firstLine(const QString& body) {
    for (const QString& line : body.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        return line;
    return {};
}

} // namespace

QStringList words(const QString& text) {
    QStringList found;
    QString word;
    for (const char32_t c : text.toLower().toUcs4()) {
        if (isWordCharacter(c)) {
            word += QString::fromUcs4(&c, 1);
        } else if (!word.isEmpty()) {
            found.append(word);
            word.clear();
        }
    }
    // Text that ends in a letter has no separator after it to store its last word.
    if (!word.isEmpty()) found.append(word);
    return found;
}

int common(const QStringList& a, const QStringList& b) {
    if (a.isEmpty() || b.isEmpty()) return 0;
    // One table row is enough: row[j] holds the best length against the first j words of b, and
    // row[0] stays 0.
    QList<int> row(b.size() + 1, 0);
    for (const QString& word : a) {
        int diagonal = 0;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // Saved before the overwrite, since the next column needs the previous row's value as
            // its diagonal.
            const int above = row[j];
            row[j] = word == b[j - 1] ? diagonal + 1 : std::max(row[j - 1], above);
            diagonal = above;
        }
    }
    return row.last();
}

bool matches(const QString& spoken, const QString& title, const QString& body) {
    const QStringList heard = words(spoken);
    if (heard.size() < minWords) return false;
    // A title under four words fails here, which leaves the decision to the body.
    if (reads(words(title), heard)) return true;
    return reads(words(firstLine(body)), heard);
}

} // namespace ReadAloud
