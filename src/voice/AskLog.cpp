/*
 * Turns a question into one JSON record and offers two ways out for it, a log file and a script.
 * The functions share no state, so a caller carries the bytes from one to the next. `line` leaves
 * the newline off: `handOff` takes the bare JSON as an argument, while `append` adds the newline
 * itself.
 */
#include "voice/AskLog.h"

#include "core/AgentRecords.h"
#include "core/PavixHost.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "text/TextChars.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace AskLog {

QString currentCallID(const std::function<std::optional<QString>()>& notebookCall, const QString& root) {
    if (notebookCall) {
        const std::optional<QString> call = notebookCall();
        if (call && !call->isEmpty()) return *call;
    }
    // An unset callback, no value and an empty ID from it all lead here, where a missing file or a
    // non-string "call" gives an empty ID.
    const std::optional<QByteArray> status = AgentFiles::readSmall(root + "/status.json");
    if (!status) return {};
    const QJsonDocument document = QJsonDocument::fromJson(*status);
    const QJsonValue call = document.object().value("call");
    return document.isObject() && call.isString() ? call.toString() : QString();
}

// 2.36 becomes 23.6, rounds to 24 and comes back as 2.4.
double roundedDuration(double seconds) {
    return std::round(seconds * 10.0) / 10.0;
}

QByteArray line(const QDateTime& at, const QString& call, const QString& text, double duration,
                const QString& source) {
    const QJsonObject question{
        {"at", at.toUTC().toString(Qt::ISODate)},
        {"call", TextChars::withPairedSurrogates(call)},
        {"text", TextChars::withPairedSurrogates(text)},
        {"duration_s", roundedDuration(duration)},
        {"source", TextChars::withPairedSurrogates(source)},
    };
    // JSON escapes line breaks inside the texts, so a question of several lines still takes one
    // line of the log.
    return QJsonDocument(question).toJson(QJsonDocument::Compact);
}

bool append(const QString& file, const QByteArray& line, const Log& log) {
    const QByteArray path = file.toLocal8Bit();
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        log.error("couldn't open the ask log %s: %s", path.constData(), std::strerror(errno));
        return false;
    }
    // The newline goes out together with the record, not in a second write that another appender
    // could get ahead of.
    const QByteArray bytes = line + '\n';
    ssize_t written;
    // Only an interrupted write that took no bytes is repeated; repeating a partial one would
    // duplicate its start.
    do {
        written = ::write(fd, bytes.constData(), size_t(bytes.size()));
    } while (written < 0 && errno == EINTR);
    if (written != ssize_t(bytes.size()))
        log.error("couldn't write to the ask log %s: %s", path.constData(),
                  written < 0 ? std::strerror(errno) : "short write");
    ::close(fd);
    return written == ssize_t(bytes.size());
}

void handOff(const QString& script, const QByteArray& argument, const Log& log) {
    if (!isExecutableFile(script)) {
        log.error("kiv-ask not found at %s", script.toLocal8Bit().constData());
        return;
    }
    auto process = DisclaimedProcess::make();
    process->executable = script;
    process->arguments = {QString::fromUtf8(argument)};
    process->standardOutput = StdStream::null();
    process->standardError = StdStream::null();
    // A script that can't be started throws here, and the caller learns of it only from the log.
    try {
        process->run();
    } catch (const std::system_error& error) {
        log.error("kiv-ask: %s", error.what());
    }
}

} // namespace AskLog
