/*
 * Interprets the CLI's answers and stream lines, and decides what one check does to a build's live
 * call. An event kind gives the counters for a check, the query's answer becomes a ShownCall or
 * none, and CallChecks::check turns both into a Step. That step either asks for a recheck with one
 * counter lowered, or settles the live call and reports what changed. Time comes in as an
 * argument, and the second query as a callable.
 */
#include "model/CallCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace CallAnswers {

namespace {

QJsonObject object(const QByteArray& out, bool* ok) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out.trimmed(), &error);
    *ok = error.error == QJsonParseError::NoError && document.isObject();
    // When parsing fails this is an empty object, so callers must look at ok to tell that from a
    // real "{}".
    return document.object();
}

// Tabs and space separators go from both ends; line breaks stay.
QString trimHorizontal(const QString& text) {
    auto horizontal = [](QChar c) { return c == '\t' || c.category() == QChar::Separator_Space; };
    qsizetype begin = 0, end = text.size();
    while (begin < end && horizontal(text.at(begin)))
        ++begin;
    while (end > begin && horizontal(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

bool isCallId(const QString& id) {
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    // The length test is needed because "$" also matches before a final newline, which would let a
    // 37-character id through.
    return id.size() == 36 && uuid.match(id).hasMatch();
}

std::optional<ShownCall> shown(int status, const QByteArray& out, const ConnectedQuery& connected,
                               bool* badId) {
    if (badId) *badId = false;
    if (status != 0) return std::nullopt;
    bool ok = false;
    const QJsonObject answer = object(out, &ok);
    if (!ok) return std::nullopt;
    const QJsonValue id = answer.value("id");
    if (!id.isString() || id.toString().size() != 36) return std::nullopt;
    // Only an id of the right length but the wrong form sets badId; a missing or shorter one is
    // plainly no call.
    if (!isCallId(id.toString())) {
        if (badId) *badId = true;
        return std::nullopt;
    }
    ShownCall call;
    call.id = id.toString();
    const QJsonValue participants = answer.value("participants");
    bool anyone = false;
    if (participants.isArray()) {
        const QJsonArray list = participants.toArray();
        // One entry that is not an object discards the whole list, and the call then counts as
        // listing nobody.
        const bool allObjects =
            std::all_of(list.begin(), list.end(), [](const QJsonValue& each) { return each.isObject(); });
        if (allObjects) {
            // Counts entries, not names: a participant without a usable name still shows that
            // someone is there.
            anyone = !list.isEmpty();
            for (const QJsonValue& each : list) {
                const QJsonValue name = each.toObject().value("full_name");
                if (!name.isString()) continue;
                const QString trimmed = trimHorizontal(name.toString());
                if (!trimmed.isEmpty()) call.people.append(trimmed);
            }
        }
    }
    if (answer.value("state").isString()) call.state = answer.value("state").toString();
    // The query runs only when nobody is listed, which spares a second command in the usual case.
    // Without a query the call counts as connected.
    call.connected = anyone || (connected ? connected() : true);
    return call;
}

bool connected(int status, const QByteArray& out) {
    if (status != 0) return true;
    bool ok = false;
    const QJsonObject answer = object(out, &ok);
    if (!ok || !answer.value("current_call").isObject()) return true;
    const QJsonObject call = answer.value("current_call").toObject();
    // A numeric start time settles it, whatever the room says.
    if (call.value("started_at").isDouble()) return true;
    const QJsonValue room = call.value("room");
    if (!room.isObject()) return false;
    const QJsonValue state = room.toObject().value("state");
    if (!state.isString()) return true;
    return state.toString() != "connecting";
}

} // namespace CallAnswers

namespace CallEvents {

std::variant<QString, LineProblem> kind(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return LineProblem::NotJSONObject;
    const QJsonObject event = document.object();
    if (event.value("type").isString()) return event.value("type").toString();
    if (event.value("status").isString()) return event.value("status").toString();
    return LineProblem::NoKind;
}

std::optional<CheckCounters> checkFor(const QString& kind) {
    // Four rechecks 3 s apart give a new call about 12 s to show up; five at 1 s give an ended one
    // about 5 s to go away.
    if (kind == "call_started") return CheckCounters{4, 0, CheckCounters::ringingRechecks};
    if (kind == "call_ended") return CheckCounters{0, 5, CheckCounters::ringingRechecks};
    if (kind == "stream_opened" || kind == "user_joined") return CheckCounters{};
    return std::nullopt;
}

} // namespace CallEvents

namespace {

CallChecks::Step recheck(double delay, const CheckCounters& counters, const QDateTime& now) {
    CallChecks::Step step;
    step.recheck = CallChecks::Recheck{delay, now.addMSecs(qint64(delay * 1000)), counters};
    return step;
}

} // namespace

std::optional<QString> CallChecks::current(const QString& env) const {
    const auto found = current_.constFind(env);
    if (found == current_.constEnd()) return std::nullopt;
    return *found;
}

std::optional<QPair<QString, QString>> CallChecks::liveCallFile() const {
    for (const auto& [env, cli] : envs_) {
        if (auto call = current(env)) return QPair<QString, QString>{env, *call};
    }
    return std::nullopt;
}

CallChecks::Step CallChecks::check(const QString& env, const std::optional<ShownCall>& shown,
                                   const CheckCounters& counters, const QDateTime& now) {
    const std::optional<QString> live = current(env);
    if (!shown) {
        // Right after "call_started" the CLI may not show the call yet.
        if (counters.retries > 0)
            return recheck(3.0, {counters.retries - 1, 0, CheckCounters::ringingRechecks}, now);
        return settle(env, std::nullopt);
    }
    // Right after "call_ended" the CLI may still show the call that ended.
    if (live == shown->id && counters.endRetries > 0)
        return recheck(1.0, {0, counters.endRetries - 1, CheckCounters::ringingRechecks}, now);
    const bool ready = shown->state == "active" && shown->connected;
    // Readiness matters only for a call that is not live yet. Once live, a call stays so even if a
    // later answer shows it inactive or unconnected.
    if (!ready && live != shown->id) {
        // After 45 rechecks at 2 s, about 90 s, the call is given up for this chain: the empty
        // step is not settled and leaves current_ as it was.
        if (counters.ringing < 1) return {};
        return recheck(2.0, {0, 0, counters.ringing - 1}, now);
    }
    Step step = settle(env, shown->id);
    const auto last = people_.constFind(shown->id);
    // Names are remembered per call id and outlive the call, so they are reported on first sight
    // and then only when the list differs.
    if (last == people_.constEnd() || *last != shown->people) {
        people_.insert(shown->id, shown->people);
        step.people = shown->people;
    }
    return step;
}

CallChecks::Step CallChecks::settle(const QString& env, const std::optional<QString>& call) {
    Step step;
    step.settled = true;
    step.liveCall = call;
    const std::optional<QString> old = current(env);
    // An unchanged call is settled but not changed. Going from call A to call B is one step, with
    // liveCall B and ended A.
    if (old == call) return step;
    if (call)
        current_.insert(env, *call);
    else
        current_.remove(env);
    step.changed = true;
    step.ended = old;
    return step;
}
