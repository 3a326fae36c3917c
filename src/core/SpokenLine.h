// One finished transcript line, and one change of the application shared on a call, as the speech
// follower reports them; and the strict time stamps of the Pavix streams and the transcript script.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

struct SpokenLine {
    int id = 0;
    QString speaker;
    QString text;
    QDateTime at;
    bool operator==(const SpokenLine&) const = default;

    // A "transcription_finished" stream line: data "text" (not empty) is required; the time is data
    // "end", else the event's "time", else `readAt` (also when the chosen stamp does not parse).
    static std::optional<SpokenLine> parse(const QByteArray& line, const QDateTime& readAt);
};

struct SharedApp {
    QString id;
    QString name;
    qint64 capture = 0; // the id of the event that reported it
    QDateTime at;
    bool operator==(const SharedApp&) const = default;

    // A "shared_content_changed" stream line: data "app" "id" (not empty) and a parsable "time" are
    // required; the name falls back to the id.
    static std::optional<SharedApp> parse(const QByteArray& line);

    // ISO 8601 internet date-time with fractional seconds ("2026-01-01T09:00:00.250Z", or with an
    // offset "+01:00"); a stamp without its fraction, or any looser form, gives nothing.
    static std::optional<QDateTime> time(const QString& text);
};
