/*
 * Polls a script for the call's lines and, less often, its title, and tells listeners through
 * `changed`. `start` sets a timer that calls `load`, which launches up to two runs through
 * `runScript`; their answers come back to `finish` and `finishTitle`. `running_` and
 * `titleRunning_` allow one run of each kind at a time. After the first answer, one that alters
 * nothing raises no signal.
 */
#include "voice/CallTranscript.h"

#include "core/JsonRead.h"
#include "core/KivHome.h"
#include "core/PavixCommands.h"
#include "core/SpokenLine.h"
#include "platform/Clock.h"
#include "voice/ScriptRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <algorithm>

namespace {

// Stands for "never asked": the present is far more than `titleSpacing` away from it, so the title
// is due at once.
QDateTime distantPast() {
    return QDateTime::fromMSecsSinceEpoch(-62135596800000LL, Qt::UTC);
}

} // namespace

CallTranscript::CallTranscript(QObject* parent) : CallTranscript(Setup{}, parent) {}

// The clock is held as a plain pointer, so one passed in has to outlive this object.
CallTranscript::CallTranscript(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), titleAsked_(distantPast()) {
    if (!setup_.clock) setup_.clock = &Clock::system();
    if (!setup_.run) setup_.run = scriptRunner(Scripts::bin());
}

// Defined here, where QTimer is a complete type, as the unique_ptr needs to delete it.
CallTranscript::~CallTranscript() = default;

void CallTranscript::setShowsSummary(bool shows) {
    if (shows == showsSummary_) return;
    showsSummary_ = shows;
    emit changed();
}

void CallTranscript::start() {
    load();
    // A second start has loaded again by now but keeps the running timer and its rhythm.
    if (timer_) return;
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(setup_.refreshMs);
    connect(timer_.get(), &QTimer::timeout, this, &CallTranscript::load);
    timer_->start();
}

// Ends the rounds only: a script under way still delivers its answer to `finish`.
void CallTranscript::stop() {
    timer_.reset();
}

void CallTranscript::load() {
    const double sinceTitle = double(titleAsked_.msecsTo(setup_.clock->now())) / 1000.0;
    // Strictly more than the spacing: asked at 0 s, the title is passed over by a round at exactly
    // 60 s and asked for again at 65 s.
    if (!titleRunning_ && sinceTitle > titleSpacing) loadTitle();
    // A script slower than the interval makes rounds skip the transcript instead of piling up
    // runs.
    if (running_) return;
    running_ = true;
    if (!runScript({}, [](CallTranscript& self, const QByteArray& answer) { self.finish(answer); }))
        running_ = false;
}

void CallTranscript::loadTitle() {
    titleRunning_ = true;
    // Counted from the asking, not the answer, so a title that fails waits out the spacing too.
    titleAsked_ = setup_.clock->now();
    if (!runScript({QStringLiteral("--title")},
                   [](CallTranscript& self, const QByteArray& answer) { self.finishTitle(answer); }))
        titleRunning_ = false;
}

bool CallTranscript::runScript(const QStringList& arguments,
                               std::function<void(CallTranscript&, QByteArray)> handler) {
    QPointer<CallTranscript> self(this);
    // An answer that comes after this object is gone finds the guarded pointer null and is
    // dropped. When the start fails, the callers lower their running flag themselves, or later
    // rounds would wait for an answer forever.
    const std::optional<QString> problem = setup_.run(arguments, [self, handler](const QByteArray& answer) {
        if (self) handler(*self, answer);
    });
    if (problem) setProblem(problem);
    return !problem;
}

void CallTranscript::finish(const QByteArray& answer) {
    running_ = false;
    // The first answer counts as a change even when it is a failure, since `loaded` turns true
    // with it. Failures return before the call and lines are touched, so the last good ones
    // remain.
    bool change = !loaded_;
    loaded_ = true;
    const std::optional<QJsonObject> object = JsonRead::object(answer);
    if (!object) {
        setProblem(QStringLiteral("The transcript came back empty."));
        if (change) emit changed();
        return;
    }
    if (object->value("error").isString()) {
        setProblem(object->value("error").toString());
        if (change) emit changed();
        return;
    }
    setProblem(std::nullopt);
    const QJsonValue named = object->value("call");
    const std::optional<QString> call = named.isString() ? std::optional(named.toString()) : std::nullopt;
    // Going from a call to none counts too, as does the first call named.
    if (call != call_) {
        // A new call: its title is asked for on the next round, not a minute later.
        title_.reset();
        titleAsked_ = distantPast();
        call_ = call;
        change = true;
    }
    const QList<CallTranscriptLine> lines = parseLines(object->value("lines"));
    if (lines != lines_) {
        lines_ = lines;
        change = true;
    }
    if (change) emit changed();
}

void CallTranscript::finishTitle(const QByteArray& answer) {
    titleRunning_ = false;
    const std::optional<QJsonObject> object = JsonRead::object(answer);
    if (!object || !object->value("title").isString()) return;
    const QString title = object->value("title").toString();
    // An empty title doesn't replace a known one.
    if (title.isEmpty() || title == title_) return;
    title_ = title;
    emit changed();
}

void CallTranscript::setProblem(const std::optional<QString>& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    emit changed();
}

QList<CallTranscriptLine> CallTranscript::parseLines(const QJsonValue& value) {
    QList<CallTranscriptLine> lines;
    if (!value.isArray()) return lines;
    const QJsonArray array = value.toArray();
    // An array holding anything but objects is not a list of lines at all.
    if (std::any_of(array.begin(), array.end(), [](const QJsonValue& line) { return !line.isObject(); }))
        return lines;
    for (qsizetype position = 0; position < array.size(); ++position) {
        const QJsonObject line = array.at(position).toObject();
        CallTranscriptLine read;
        // A line with missing or mistyped fields stays in with the defaults, so ids have no gaps:
        // the third line gets 2 even if its speaker is "?".
        read.id = int(position);
        if (line.value("time").isString()) read.time = SharedApp::time(line.value("time").toString());
        read.userId = JsonRead::integer(line.value("user_id"));
        if (line.value("speaker").isString()) read.speaker = line.value("speaker").toString();
        if (line.value("text").isString()) read.text = line.value("text").toString();
        lines.append(read);
    }
    return lines;
}

CallTranscript::Runner CallTranscript::scriptRunner(const QString& scripts) {
    return [scripts](const QStringList& arguments,
                     std::function<void(QByteArray)> answer) -> std::optional<QString> {
        // Checked on each run, so a script installed later is found by the next round. `runScript`
        // turns the texts returned here into the problem shown.
        const QString script = scripts + QStringLiteral("/kiv-transcript");
        if (!ScriptRun::isExecutable(script)) return QStringLiteral("kiv-transcript not found");
        const auto failed = ScriptRun::start(PavixCommands::transcript(script, arguments), std::move(answer));
        if (failed) return "Couldn't read the transcript: " + *failed;
        return std::nullopt;
    };
}
