#include "notebook/CardSharing.h"

#include "core/PavixCommands.h"
#include "platform/ChildOutput.h"
#include "platform/Dispatch.h"
#include "platform/Spawn.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using Steady = std::chrono::steady_clock;

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

// Writes the whole card to the CLI's standard input by the deadline. A CLI that exits, or closes its
// input, before reading gives EPIPE here (SIGPIPE is ignored process-wide); one that reads nothing while
// the card outgrows the pipe's buffer gives ETIMEDOUT at the deadline instead of blocking the queue.
// 0 on success, else the errno of the failure.
int deliver(int fd, const QByteArray& bytes, Steady::time_point deadline) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n >= 0) {
            written += n;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, int(std::min<long long>(left.count(), 1000)));
    }
    return 0;
}

} // namespace

CardSharing::CardSharing(Services services)
    : log_("card-sharing"), services_(std::move(services)),
      queue_(std::make_unique<Dispatch::SerialQueue>("org.pavix.kiv.card-sharing")) {}

CardSharing::~CardSharing() = default;

CardSharing::Plan CardSharing::plan(const PadNote& card, const std::optional<QString>& call,
                                    const QMap<QString, QString>& calls, const QSet<QString>& sharing,
                                    bool live) const {
    using Step = Plan::Step;
    if (!call) return {};
    if (card.share && card.share->posted) return {};
    if (sharing.contains(card.id)) return {};
    if (!live) return Plan::post();

    std::optional<QString> env;
    for (auto entry = calls.constBegin(); entry != calls.constEnd() && !env; ++entry) {
        if (entry.value() == *call) env = entry.key();
    }
    if (!env) return Plan::fail(QStringLiteral("not on a call"));

    const auto watched = std::find_if(services_.envs.begin(), services_.envs.end(),
                                      [&](const auto& pair) { return pair.first == *env; });
    const std::optional<QString> cli = watched != services_.envs.end() && services_.mayRun(*env)
                                           ? services_.cliPath(watched->second)
                                           : std::nullopt;
    if (!cli) return Plan::fail(QStringLiteral("no Pavix CLI found"));

    return {Step::Run, {}, *cli, *call, SharedCard::json(collect(card)), SharedCard::postID(card.id)};
}

SharedCard::Card CardSharing::collect(const PadNote& card) {
    SharedCard::Card shared;
    shared.title = card.title;
    shared.body = card.options.isEmpty() ? card.body : PadOption::markdown(card.options);
    shared.alert = card.alert;
    for (const PadLink& link : card.links)
        shared.links.append({link.title, link.url});
    shared.sources = card.sources;
    for (const PadAction& action : card.actions) {
        if (action.kind == PadAction::Kind::Copy)
            shared.actions.append(SharedCard::Action::copy(action.label, action.text));
        else if (action.kind == PadAction::Kind::Open)
            shared.actions.append(SharedCard::Action::open(action.label, action.url));
    }
    return shared;
}

void CardSharing::post(const QByteArray& card, const QString& postID, const QString& call, const QString& cli,
                       std::function<void(const PadShare&)> done) {
    queue_->async([this, card, postID, call, cli, done = std::move(done)] {
        const PadShare outcome = run(card, postID, call, cli);
        Dispatch::main().async([done, outcome] { done(outcome); });
    });
}

// Blocks the sharer's queue, never the main thread, until the CLI has ended or been stopped. The limit
// covers the whole run: the write of the card, the CLI's answer, and the read of its output, which a
// helper of the CLI still holding the pipe could otherwise keep open for ever.
PadShare CardSharing::run(const QByteArray& card, const QString& postID, const QString& call,
                          const QString& cli) const {
    auto child = DisclaimedProcess::make();
    child->executable = cli;
    child->arguments = PavixCommands::shareCard(postID, call);
    // Its own group, so the stop at the limit also reaches any helper it started.
    child->ownProcessGroup = true;
    std::shared_ptr<Pipe> input;
    std::shared_ptr<Pipe> output;
    try {
        input = std::make_shared<Pipe>();
        output = std::make_shared<Pipe>();
        child->standardInput = StdStream::of(input);
        child->standardOutput = StdStream::of(output);
        child->standardError = StdStream::of(output);
        child->run();
    } catch (const std::system_error& error) {
        log_.error("cards share: %{public}s", error.what());
        return PadShare::failed(QStringLiteral("the Pavix CLI didn't start"));
    }

    const Steady::time_point start = Steady::now();
    const auto deadline =
        start + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(services_.limit));
    const int writeError = deliver(input->writeFd(), card, deadline);
    input->closeWrite();
    if (writeError)
        log_.error("cards share %{public}s: the card did not reach the CLI: %{public}s", qPrintable(postID),
                   strerror(writeError));

    const double left = std::max(0.0, services_.limit - secondsSince(start));
    const ChildOutput collected =
        ChildOutput::collect(*child, output.get(), nullptr, left, services_.killGrace);
    // Ended by now unless even SIGKILL has not landed yet; such a run never counts as posted.
    child->waitUntilExit(services_.killGrace);
    const bool ended = !child->isRunning();
    const int status = ended ? child->terminationStatus() : DisclaimedProcess::unknownStatus;
    const bool timedOut = collected.timedOut || secondsSince(start) >= services_.limit;
    const QString text = QString::fromUtf8(collected.out);

    if (writeError || !ended || status != 0 || timedOut) {
        log_.error("cards share %{public}s: exit %{public}d %{public}s", qPrintable(postID), status,
                   qPrintable(text));
        return PadShare::failed(SharedCard::failureReason(text, timedOut));
    }
    log_.info("shared %{public}s with the call", qPrintable(postID));
    return PadShare::makePosted();
}
