/*
 * Turns JSON stream lines into transcript lines and shared-application changes. Both parsers take
 * the same path: read the line as an object, require its "data" object and a non-empty string in
 * it, then hand a stamp to SharedApp::time, which gives UTC or nothing. They part on a bad stamp:
 * a spoken line takes the time it was read, while a shared application is rejected.
 */
#include "core/SpokenLine.h"

#include "core/JsonRead.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

std::optional<QDateTime> SharedApp::time(const QString& text) {
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})\.(\d{1,9})(?:([Zz])|([+-])(\d{2}):(\d{2}))$)"));
    const auto match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Milliseconds are what QDateTime keeps: further digits are dropped.
    const QString fraction = match.captured(7).left(3).leftJustified(3, '0');
    // A fraction of "25" was padded to 250 ms and "1239" cut to 123. The pattern checks only digit
    // counts, so month 13 or hour 25 is caught by the validity checks below.
    const QTime clock(number(4), number(5), number(6), fraction.toInt());
    if (!date.isValid() || !clock.isValid()) return std::nullopt;
    if (!match.capturedView(8).isEmpty()) return QDateTime(date, clock, QTimeZone::utc());
    if (number(10) > 23 || number(11) > 59) return std::nullopt;
    // "+01:00" gives 3600, so 10:00 becomes 09:00 UTC; "-05:30" gives -19800.
    const int offset = (number(10) * 3600 + number(11) * 60) * (match.capturedView(9) == u"-" ? -1 : 1);
    return QDateTime(date, clock, QTimeZone(offset)).toUTC();
}

std::optional<SpokenLine> SpokenLine::parse(const QByteArray& line, const QDateTime& readAt) {
    const auto event = JsonRead::object(line);
    if (!event || !event->value("data").isObject()) return std::nullopt;
    const QJsonObject data = event->value("data").toObject();
    const QJsonValue text = data.value("text");
    if (!text.isString() || text.toString().isEmpty()) return std::nullopt;
    // A present "end" that does not parse does not fall back to the event's time.
    std::optional<QString> stamp;
    // An "end" that is not a string counts as absent, and the event's time is used.
    if (data.value("end").isString())
        stamp = data.value("end").toString();
    else if (event->value("time").isString())
        stamp = event->value("time").toString();
    const std::optional<QDateTime> at = stamp ? SharedApp::time(*stamp) : std::nullopt;
    const QJsonValue speaker = data.value("speaker");
    // A missing id becomes 0 and a missing speaker an empty string; neither rejects the line.
    return SpokenLine{JsonRead::integer(event->value("id")).value_or(0),
                      speaker.isString() ? speaker.toString() : QString(), text.toString(),
                      at.value_or(readAt)};
}

std::optional<SharedApp> SharedApp::parse(const QByteArray& line) {
    const auto event = JsonRead::object(line);
    if (!event || !event->value("data").isObject()) return std::nullopt;
    const QJsonValue app = event->value("data").toObject().value("app");
    if (!app.isObject()) return std::nullopt;
    const QJsonValue id = app.toObject().value("id");
    if (!id.isString() || id.toString().isEmpty()) return std::nullopt;
    const QJsonValue stamp = event->value("time");
    const std::optional<QDateTime> at = stamp.isString() ? time(stamp.toString()) : std::nullopt;
    if (!at) return std::nullopt;
    const QJsonValue name = app.toObject().value("name");
    // Only a name that is not a string falls back to the id; an empty string is kept.
    return SharedApp{id.toString(), name.isString() ? name.toString() : id.toString(),
                     JsonRead::integer64(event->value("id")).value_or(0), *at};
}
