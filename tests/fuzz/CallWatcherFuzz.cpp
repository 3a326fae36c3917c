// What the call watcher reads from the Pavix CLI: the event stream through the bounded line reader, each
// line as an event and as a `call show` / `state --raw` answer, and the checks they drive. Lines equal a
// plain split (long ones dropped and counted), a shown call always has a call id, and every check step is
// consistent with the live calls it leaves.
// Covers: core/LineBuffer.cpp model/CallCheck.cpp
#include "FuzzSupport.h"
#include "core/LineBuffer.h"
#include "model/CallCheck.h"

namespace {

const CallChecks::Envs envs{{"prod", "pavix"}, {"staging", "pavix-staging"}, {"dev", "pavix-dev"}};

// Empty comes first because front() and back() need at least one character. Only tabs and Unicode
// space separators count as padding, so a name ending in a line break passes.
bool trimmedName(const QString& name) {
    const auto horizontal = [](QChar c) { return c == '\t' || c.category() == QChar::Separator_Space; };
    return !name.isEmpty() && !horizontal(name.front()) && !horizontal(name.back());
}

// Feeds one line to each reader, whatever it was meant to be, then drives one check step with the
// results. The live calls in checks carry over from line to line, so each step is judged against
// what earlier lines left behind.
void check(CallChecks& checks, const QByteArray& line, const QDateTime& now) {
    const auto kind = CallEvents::kind(line);
    // A line without a usable event kind, or whose kind asks for no check, still goes on with
    // default counters, so the step below runs for every line.
    const CheckCounters counters =
        std::holds_alternative<QString>(kind)
            ? CallEvents::checkFor(std::get<QString>(kind)).value_or(CheckCounters{})
            : CheckCounters{};
    const bool connected = CallAnswers::connected(0, line);
    bool badId = false;
    const auto shown = CallAnswers::shown(
        0, line, [&] { return connected; }, &badId);
    if (shown) {
        FUZZ_CHECK(CallAnswers::isCallId(shown->id) && !badId, "shown call id %s", qPrintable(shown->id));
        for (const QString& name : shown->people)
            FUZZ_CHECK(trimmedName(name), "participant name \"%s\"", qPrintable(name));
    }
    // The non-zero status alone must reject the answer, even when the same line was accepted above
    // with status 0.
    FUZZ_CHECK(!CallAnswers::shown(1, line, nullptr), "a failed call show still showed a call");

    // The line's own hash picks the build, so no input byte is spent on it and a repeated line
    // meets the same build again.
    const QString env = envs[qsizetype(qHash(line) % uint(envs.size()))].first;
    const std::optional<QString> before = checks.current(env);
    const CallChecks::Step step = checks.check(env, shown, counters, now);
    if (step.recheck)
        FUZZ_CHECK(!step.settled && !step.changed && !step.people && step.recheck->delay > 0,
                   "a recheck with other effects");
    // Only a settled step may move the live call. Going from call A to none must give changed with
    // A as the ended call; settling on A again must leave changed false.
    if (step.settled) FUZZ_CHECK(checks.current(env) == step.liveCall, "settled on another call than kept");
    if (!step.settled) FUZZ_CHECK(checks.current(env) == before, "the live call moved without settling");
    FUZZ_CHECK(step.changed == (step.settled && before != step.liveCall), "changed does not match the calls");
    if (step.changed) FUZZ_CHECK(step.ended == before, "the ended call is not the one before");
    if (step.liveCall)
        FUZZ_CHECK(CallAnswers::isCallId(*step.liveCall), "live call %s", qPrintable(*step.liveCall));

    // The order of envs decides: with staging and dev both live and prod idle, staging is
    // expected.
    std::optional<QPair<QString, QString>> first;
    for (const auto& [name, cli] : envs)
        if (!first && checks.current(name)) first = QPair<QString, QString>{name, *checks.current(name)};
    FUZZ_CHECK(checks.liveCallFile() == first, "call.json would name another build");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz::Bytes input(data, size);
    // Gives 1 to 1021 bytes, small enough for short inputs to hit the limit; an empty input gives
    // 1.
    const qsizetype limit = 1 + input.byte() * 4;
    Fuzz::Choices chunks(input.byte());
    const QByteArray bytes = input.rest();

    LineBuffer buffer(limit);
    CallChecks checks(envs);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);
    QList<QByteArray> lines;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = std::min<qsizetype>(chunks.between(1, 64), bytes.size() - at);
        for (const QByteArray& line : buffer.append(bytes.mid(at, length))) {
            lines.append(line);
            check(checks, line, now);
        }
        at += length;
    }

    // The piece after the last newline is unfinished and must not come out as a line. split
    // returns at least one piece, so takeLast is valid on empty input too.
    QList<QByteArray> pieces = bytes.split('\n');
    const QByteArray partial = pieces.takeLast();
    QList<QByteArray> expected;
    int dropped = 0;
    for (const QByteArray& piece : pieces) {
        if (piece.size() > limit)
            ++dropped;
        else
            expected.append(piece);
    }
    // An overlong unfinished line already counts as dropped and leaves nothing pending. With limit
    // 5, "abc\nabcdefg" gives one line, one drop and 0 pending bytes.
    if (partial.size() > limit) ++dropped;
    FUZZ_CHECK(lines == expected, "%lld lines read, %lld expected", qlonglong(lines.size()),
               qlonglong(expected.size()));
    FUZZ_CHECK(buffer.dropped() == dropped, "%d dropped, %d expected", buffer.dropped(), dropped);
    FUZZ_CHECK(buffer.pending() == (partial.size() > limit ? 0 : partial.size()), "%lld pending",
               qlonglong(buffer.pending()));
    return 0;
}
