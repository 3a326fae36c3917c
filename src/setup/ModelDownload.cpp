/*
 * Runs a command-line tool as a child process, turns its standard output into progress and error
 * events, and reports one final result. start connects two pipes to the child and hands them to
 * follow on a detached thread. follow reads both pipes together, cuts standard output into lines
 * and sorts each line with parse. Progress goes to the handlers at once, while the last error is
 * held back and joined with standard error into the Ending.
 */
#include "setup/ModelDownload.h"

#include "core/JsonRead.h"
#include "core/LineBuffer.h"
#include "platform/Dispatch.h"
#include "platform/Spawn.h"
#include "text/TextChars.h"

#include <QJsonObject>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// Output still held open by something the CLI left behind is not waited for longer than this.
constexpr int heirGraceMs = 500;
// The longest single wait in poll, so the child's exit is noticed even when no output arrives. It
// is also the step in which the grace is counted.
constexpr int pollMs = 200;

QString trimmed(const QString& text) {
    return TextChars::trimmedSpacesAndLineBreaks(text).toString();
}

// Reads both pipes until each is closed (or the CLI has ended and the grace has passed), feeding the
// output's lines to the handlers on this thread, then reports the end.
void follow(std::shared_ptr<DisclaimedProcess> child, std::shared_ptr<Pipe> out, std::shared_ptr<Pipe> err,
            ModelDownload::Handlers handlers) {
    Dispatch::nameCurrentThread(QStringLiteral("model-download"));
    LineBuffer lines;
    QByteArray errorBytes;
    ModelDownload::Ending ending;
    QString lastError;
    auto take = [&](const QByteArray& line) {
        const ModelDownload::Line parsed = ModelDownload::parse(line);
        if (parsed.kind == ModelDownload::Line::Kind::Error) {
            // A later error line replaces an earlier one, so the ending carries just the last.
            lastError = parsed.error;
        } else if (parsed.kind == ModelDownload::Line::Kind::Progress) {
            ending.progressSeen = true;
            if (handlers.progress) handlers.progress(parsed);
        }
    };
    int fds[2] = {out->readFd(), err->readFd()};
    // Non-blocking reads let the loop below drain one pipe and move on. A blocking read could wait
    // on a quiet pipe while the other fills up and stalls the child.
    for (int fd : fds)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int endedAt = -1; // milliseconds of grace used since the CLI ended
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd polled[2];
        nfds_t count = 0;
        for (int fd : fds)
            if (fd >= 0) polled[count++] = {fd, POLLIN, 0};
        ::poll(polled, count, pollMs);
        // Both open pipes are tried whatever poll reported; one without data just answers EAGAIN.
        for (int k = 0; k < 2; ++k) {
            if (fds[k] < 0) continue;
            char chunk[16384];
            for (;;) {
                const ssize_t n = ::read(fds[k], chunk, sizeof chunk);
                if (n > 0) {
                    const QByteArray bytes(chunk, qsizetype(n));
                    if (k == 0) {
                        for (const QByteArray& line : lines.append(bytes))
                            take(line);
                    } else if (errorBytes.size() < ModelDownload::errorKept) {
                        // Past the limit the bytes are still read but dropped, so the child cannot
                        // block on a full error pipe.
                        errorBytes += bytes.left(ModelDownload::errorKept - errorBytes.size());
                    }
                    continue;
                }
                if (n < 0 && errno == EINTR) continue;
                // Zero means that no writer holds the pipe open any more. An error other than "no
                // data yet" ends this pipe as well, and -1 takes it out of the outer loop.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) fds[k] = -1;
                break;
            }
        }
        if (!child->isRunning()) {
            // Counted in passes: the first one that finds the child gone sets 0, the next ones
            // give 200, 400 and 600, and at 600 the loop stops.
            endedAt = endedAt < 0 ? 0 : endedAt + pollMs;
            if (endedAt >= heirGraceMs) break;
        }
    }
    out->closeRead();
    err->closeRead();
    // Both outputs can close before the child ends, so its exit is awaited before the status is
    // read.
    child->waitUntilExit();
    // A last line without its newline still counts: the CLI may end without one.
    for (const QByteArray& line : lines.append("\n"))
        take(line);
    ending.status = child->terminationStatus();
    QStringList parts;
    for (const QString& part : {trimmed(QString::fromUtf8(errorBytes)), trimmed(lastError)})
        if (!part.isEmpty()) parts << part;
    ending.message = parts.join(' ');
    if (handlers.ended) handlers.ended(ending);
}

} // namespace

// A string "error" wins over all other members; without it, an "id" makes the line progress. Text
// that is not a JSON object, or has neither member, stays Ignored. An unusable fraction or name
// leaves its optional empty, so a progress line may carry neither.
ModelDownload::Line ModelDownload::parse(const QByteArray& bytes) {
    Line line;
    const auto parsed = JsonRead::object(bytes);
    if (!parsed) return line;
    const QJsonObject& object = *parsed;
    if (object.value("error").isString()) {
        line.kind = Line::Kind::Error;
        line.error = object.value("error").toString();
        return line;
    }
    if (!object.contains(QLatin1String("id"))) return line;
    line.kind = Line::Kind::Progress;
    if (const QJsonValue p = object.value("progress"); p.isDouble() && std::isfinite(p.toDouble()))
        line.progress = std::clamp(p.toDouble(), 0.0, 1.0);
    if (const QJsonValue n = object.value("name"); n.isString() && !n.toString().isEmpty())
        line.name = n.toString();
    return line;
}

int ModelDownload::percent(double progress) {
    // clamp would let a NaN through, and converting that to int is undefined.
    if (!std::isfinite(progress)) return 0;
    // The small addend makes up for binary rounding before the floor: 0.29 * 100 comes out just
    // under 29 and would show as 28. Rounding down keeps 0.999 at 99.
    return int(std::floor(std::clamp(progress, 0.0, 1.0) * 100.0 + 1e-9));
}

// One progress line proves that the command exists, so a later failure is then an ordinary one,
// whatever its message says.
bool ModelDownload::Ending::unsupported() const {
    const QString lower = message.toLower();
    return status != 0 && !progressSeen &&
           (lower.contains(QLatin1String("unknown command")) ||
            lower.contains(QLatin1String("unknown flag")));
}

QString ModelDownload::failureText(const QString& name, const QString& message) {
    const QString reason = message.isEmpty() ? QStringLiteral("Pavix stopped the download.")
                                             : TextChars::firstCharacters(message, 160);
    return "Couldn't download " + name + ": " + reason;
}

// run comes before the thread is made, so a failed start throws to the caller and no handler is
// called. The thread shares ownership of the child and pipes. Nothing joins it, so whatever the
// handlers capture must stay valid until ended has returned.
void ModelDownload::start(const QString& cli, const QStringList& arguments, Handlers handlers) {
    auto out = std::make_shared<Pipe>();
    auto err = std::make_shared<Pipe>();
    auto child = DisclaimedProcess::make();
    child->executable = cli;
    child->arguments = arguments;
    child->standardInput = StdStream::null();
    child->standardOutput = StdStream::of(out);
    child->standardError = StdStream::of(err);
    child->run();
    std::thread(follow, child, out, err, std::move(handlers)).detach();
}
