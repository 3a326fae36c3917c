// What the transcript page shows, apart from how it is drawn: the conversation cut into turns, the kicker
// line, the byline's speakers ordered by words spoken, and the numbered items of a recap summary.
#pragma once

#include "voice/CallTranscript.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace TranscriptPage {

// One run of consecutive lines by one speaker, identified by its first line.
struct Turn {
    int id = 0;
    QString speaker;
    std::optional<int> userId;
    std::optional<QDateTime> time;
    QStringList texts;
    bool operator==(const Turn&) const = default;
};

// Consecutive lines of exactly the same speaker name form one turn, however far apart in time.
QList<Turn> runs(const QList<CallTranscriptLine>& lines);

struct Kicker {
    QString label; // "LIVE CALL" or "CALL"
    QString parts; // "started 3:41 PM · 12 min so far", empty when the first line has no time
    bool operator==(const Kicker&) const = default;
};
// The start as a time of day in `locale`'s short style, and the whole minutes from the first line to the
// last (1 under 2 minutes, also when the last line is earlier).
Kicker kicker(const QList<CallTranscriptLine>& lines, bool live, const QLocale& locale = QLocale::system());
int lengthMinutes(const QDateTime& first, const QDateTime& last);

struct Speaker {
    QString name;
    std::optional<int> userId; // of the speaker's first line
    int words = 0;
    bool operator==(const Speaker&) const = default;
};
// Every speaker name once, most words first; equal counts keep the order of first appearance.
QList<Speaker> speakers(const QList<CallTranscriptLine>& lines);
// Words are the parts of a text between space characters; empty parts do not count.
int wordCount(const QString& text);
// "Red Team, with Blue, Green and Gold": the first full name, the others' short names.
QString names(const QList<Speaker>& speakers);
// The first space-separated word, or the whole name when it has none.
QString shortName(const QString& name);
// The turn row's label: the first space-separated word upper-cased, empty when there is none.
QString speakerLabel(const QString& name);

// The texts of a summary's paragraphs and list items, in order; headings, code and tables are left out.
QStringList summaryItems(const QString& markdown);

} // namespace TranscriptPage
