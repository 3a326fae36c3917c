/*
 * Derives the transcript page's texts from the list of call lines, without keeping state. One pass
 * groups lines into turns, another totals words per speaker, and the rest format names, times and
 * summary items. The lines are taken in the order given and are not sorted, so the first and last
 * entries stand for the call's start and end.
 */
#include "voice/TranscriptPage.h"

#include "text/MarkdownBlocks.h"

#include <algorithm>

namespace TranscriptPage {

QList<Turn> runs(const QList<CallTranscriptLine>& lines) {
    QList<Turn> turns;
    for (const CallTranscriptLine& line : lines) {
        // Just the name is compared: lines by A, A, B, A give three turns. A turn keeps the id,
        // user id and time of its first line, even if later ones differ.
        if (!turns.isEmpty() && turns.last().speaker == line.speaker) {
            turns.last().texts.append(line.text);
            continue;
        }
        turns.append(Turn{line.id, line.speaker, line.userId, line.time, {line.text}});
    }
    return turns;
}

int lengthMinutes(const QDateTime& first, const QDateTime& last) {
    const qint64 minutes = first.secsTo(last) / 60;
    // Seconds are cut to whole minutes: 119 s gives 1, 125 s gives 2, and a negative span gives 1.
    return minutes < 2 ? 1 : int(minutes);
}

Kicker kicker(const QList<CallTranscriptLine>& lines, bool live, const QLocale& locale) {
    Kicker line{live ? QStringLiteral("LIVE CALL") : QStringLiteral("CALL"), QString()};
    if (lines.isEmpty() || !lines.first().time) return line;
    const QDateTime first = *lines.first().time;
    QStringList parts{"started " + locale.toString(first.toLocalTime().time(), QLocale::ShortFormat)};
    // A last line without a time leaves just the start.
    if (const auto last = lines.last().time)
        parts << QString::number(lengthMinutes(first, *last)) + " min" + (live ? " so far" : "");
    line.parts = parts.join(QStringLiteral(" · "));
    return line;
}

int wordCount(const QString& text) {
    return int(text.split(' ', Qt::SkipEmptyParts).size());
}

QList<Speaker> speakers(const QList<CallTranscriptLine>& lines) {
    QList<Speaker> found;
    for (const CallTranscriptLine& line : lines) {
        auto known = std::find_if(found.begin(), found.end(),
                                  [&](const Speaker& speaker) { return speaker.name == line.speaker; });
        if (known == found.end()) {
            found.append(Speaker{line.speaker, line.userId, 0});
            // append may move the list's storage, so the iterator is taken afresh before the words
            // are added.
            known = found.end() - 1;
        }
        known->words += wordCount(line.text);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Speaker& a, const Speaker& b) { return a.words > b.words; });
    return found;
}

QString shortName(const QString& name) {
    const QStringList words = name.split(' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? name : words.first();
}

QString speakerLabel(const QString& name) {
    const QStringList words = name.split(' ', Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first().toUpper();
}

QString names(const QList<Speaker>& speakers) {
    if (speakers.isEmpty()) return {};
    QString text = speakers.first().name;
    if (speakers.size() == 1) return text;
    QStringList others;
    for (qsizetype i = 1; i < speakers.size(); ++i)
        others << shortName(speakers.at(i).name);
    // Taken off first so that the rest can be joined with commas. With two speakers nothing
    // remains and the "and" is left out: "Red Team, with Blue".
    const QString last = others.takeLast();
    text += QStringLiteral(", with ");
    if (!others.isEmpty()) text += others.join(QStringLiteral(", ")) + QStringLiteral(" and ");
    return text + last;
}

QStringList summaryItems(const QString& markdown) {
    QStringList items;
    for (const MarkdownBlocks::Block& block : MarkdownBlocks::parse(markdown)) {
        if (block.kind == MarkdownBlocks::Block::Kind::Paragraph) items << block.text;
        if (block.kind == MarkdownBlocks::Block::Kind::List) items << block.items;
    }
    return items;
}

} // namespace TranscriptPage
