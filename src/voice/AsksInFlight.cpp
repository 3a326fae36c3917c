/*
 * Turns a folder of question folders into the list to display, keeping nothing between passes.
 * `poll` lists the entries, `read` makes a question of each or drops it for bad data or age, and
 * `shown` filters by state and sorts. The caller's `now` goes through all three, so one pass
 * judges its questions by the same moment.
 */
#include "voice/AsksInFlight.h"

#include "core/AgentRecords.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace AsksInFlight {

namespace {

QDateTime fromSeconds(double seconds) {
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return double(from.msecsTo(to)) / 1000.0;
}

bool inFlight(const QString& state) {
    return state == "started" || state == "queued" || state == "running";
}

} // namespace

std::optional<AskInFlight> read(const QString& folder, const QString& name, const QDateTime& now) {
    const std::optional<QByteArray> bytes = AgentFiles::readSmall(folder + "/status.json");
    if (!bytes) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject status = document.object();
    if (!status.value("state").isString()) return std::nullopt;

    AskInFlight question;
    question.id = name;
    question.state = status.value("state").toString();
    const QJsonValue acked = status.value("acked_at");
    const QJsonValue started = status.value("started_at");
    // The acknowledged time wins over the start. When neither is a number, 0 puts the start in
    // 1970 and the age check below drops the question.
    question.startedAt = fromSeconds(acked.isDouble()     ? acked.toDouble()
                                     : started.isDouble() ? started.toDouble()
                                                          : 0);
    if (secondsBetween(question.startedAt, now) >= lifetime) return std::nullopt;

    if (status.value("ended_at").isDouble())
        question.endedAt = fromSeconds(status.value("ended_at").toDouble());
    if (status.value("answer_title").isString())
        question.answerTitle = status.value("answer_title").toString();
    // The presence of answer.title is enough to make an unfinished question answered, whatever
    // status.json still says, and the file's modification time becomes the end. A title from
    // status.json is kept over the file's.
    if (question.state != "answered" && question.state != "failed") {
        const QFileInfo answer(folder + "/answer.title");
        const QDateTime answeredAt = answer.lastModified().toUTC();
        if (answer.exists() && answeredAt.isValid()) {
            question.endedAt = answeredAt;
            if (question.answerTitle.isEmpty())
                question.answerTitle =
                    QString::fromUtf8(AgentFiles::readSmall(answer.filePath()).value_or(QByteArray()));
            question.state = QStringLiteral("answered");
        }
    }
    if (status.value("text").isString()) question.text = status.value("text").toString();
    return question;
}

QList<AskInFlight> shown(QList<AskInFlight> questions, const QDateTime& now) {
    questions.removeIf([&](const AskInFlight& question) {
        if (inFlight(question.state) || question.state == "failed") return false;
        // Answered 1.4 s ago stays, 1.45 s ago goes. Without an end time the answer counts as
        // given at `now`, an age of 0 s, and stays.
        if (question.state == "answered")
            return secondsBetween(question.endedAt.value_or(now), now) >= answeredLinger;
        return true;
    });
    // Stable, so questions with equal starts keep the order they came in.
    std::stable_sort(questions.begin(), questions.end(),
                     [](const AskInFlight& a, const AskInFlight& b) { return a.startedAt < b.startedAt; });
    return questions;
}

std::optional<QList<AskInFlight>> poll(const QString& asksDir, const QDateTime& now) {
    QDir dir(asksDir);
    // No value means the folder couldn't be listed; an empty list means there is no question to
    // show.
    if (!dir.exists() || !dir.isReadable()) return std::nullopt;
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QList<AskInFlight> questions;
    for (const QString& name : names) {
        // A plain file among the entries has no status.json below it and falls out in `read`.
        if (auto question = read(dir.filePath(name), name, now)) questions.append(*question);
    }
    return shown(std::move(questions), now);
}

} // namespace AsksInFlight
