/*
 * Runs one spoken question at a time as a chain of steps on the main queue: arm, the access and
 * recogniser checks, the recording, its ending and back to Idle. finish and cancel share
 * stopEngine, so the phase stays Recording until the final text or the time limit comes. Blocking
 * CLI runs and access requests go to background queues; their answers return to the main queue,
 * where a QPointer tells whether the object still exists. Since answers can come late, recognition
 * results carry their recording's number and mute answers their round's. A separate repeating
 * timer polls the questions in flight.
 */
#include "voice/PrivateAsk.h"

#include "core/KivHome.h"
#include "core/PavixCommands.h"
#include "core/PrivacyInfo.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Permissions.h"
#include "platform/Sounds.h"
#include "text/TextChars.h"
#include "voice/AskLog.h"
#include "voice/MicInput.h"

#include <QDir>
#include <QPointer>
#include <fcntl.h>
#include <unistd.h>

std::function<std::optional<QString>()> PrivateAsk::notebookCall;

namespace {

const QString missingKeysProblem = QStringLiteral(
    "This Pavix build can't let Kiv listen yet: it doesn't declare speech recognition. Update Pavix, or type "
    "your question instead.");
// The desktop's own settings stand where the original names its system settings.
const QString accessProblem =
    QStringLiteral("Kiv needs microphone and speech recognition access (Settings → Privacy).");
const QString unavailableProblem = QStringLiteral("Speech recognition isn't available right now.");
const QString onDeviceProblem =
    QStringLiteral("On-device speech isn't available for en-US on this computer.");
// This text and the next end in a colon and a space because the error's own words are appended to
// them.
const QString micProblem = QStringLiteral("Couldn't open the microphone: ");
const QString recognitionProblem = QStringLiteral("Speech recognition stopped: ");
const QString muteProblem = QStringLiteral("Couldn't mute Pavix — the call can hear you.");
// The 20 here is written by hand: it must change together with the constant `silence`.
const QString silenceProblem = QStringLiteral("Nothing was heard for 20 s.");
const QString nothingProblem = QStringLiteral("Nothing was heard.");

// Negative when the clock has been set back between the two times, in which case none of watch's
// limits counts as passed.
double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return double(from.msecsTo(to)) / 1000.0;
}

// For the printf-style log calls and open(). A constData() pointer taken from the temporary result
// is valid only to the end of that statement.
QByteArray local(const QString& text) {
    return text.toLocal8Bit();
}

// Microphone first, then speech recognition, each asked for only while undecided; speech recognition is
// never asked for when the microphone is refused. `done` may run on any thread.
void authorized(std::function<void(bool)> done) {
    using Permissions::Kind;
    using Permissions::Status;
    // A decided status is answered at once on the calling thread; only an undecided one leads to a
    // request, whose answer comes through the authority's callback.
    auto ask = [](Kind kind, std::function<void(bool)> answer) {
        Permissions::Authority& authority = Permissions::authority();
        const Status status = authority.status(kind);
        if (status != Status::NotDetermined) {
            answer(status == Status::Authorized);
            return;
        }
        authority.request(kind, [answer](Status given) { answer(given == Status::Authorized); });
    };
    Dispatch::global(Dispatch::QoS::UserInitiated).async([ask, done] {
        ask(Kind::Microphone, [ask, done](bool microphone) {
            if (!microphone) {
                done(false);
                return;
            }
            // The microphone is granted by now, so the answer about speech recognition is the
            // answer for both and goes straight to `done`.
            ask(Kind::Speech, done);
        });
    });
}

} // namespace

PrivateAsk::Services PrivateAsk::Services::app() {
    Services services;
    services.clock = &Clock::system();
    services.timers = &Timers::main();
    services.engine = Audio::makeEngine;
    services.recognizer = Speech::makeRecognizer;
    services.missingUsageKeys = [] { return PrivacyInfo::missingUsageKeys(); };
    services.play = [](const QString& sound) { Sounds::play(Scripts::resources() + "/sounds/" + sound + ".wav"); };
    services.pavix = PavixMute::Services::app();
    services.root = KivHome::root();
    services.scripts = Scripts::bin();
    return services;
}

PrivateAsk::PrivateAsk(QObject* parent) : PrivateAsk(Services::app(), parent) {}

// Fills in the clock, timers, engine, root and scripts when they are left empty. An empty
// recognizer, missingUsageKeys or play stays empty and is tested where it is used: without a
// recognizer factory, for example, a question ends with unavailableProblem.
PrivateAsk::PrivateAsk(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), log_(std::make_unique<Log>("private-ask")) {
    if (!services_.clock) services_.clock = &Clock::system();
    if (!services_.timers) services_.timers = &Timers::main();
    if (!services_.engine) services_.engine = Audio::makeEngine;
    if (services_.root.isEmpty()) services_.root = KivHome::root();
    if (services_.scripts.isEmpty()) services_.scripts = Scripts::bin();
    mic_ = std::make_unique<MicInput>(services_.engine);
    lastTextChange_ = now();
    QDir().mkpath(services_.root);
    const QByteArray log = local(services_.root + "/asks.ndjson");
    // Creates the ask log when it is absent. Without O_TRUNC an existing log keeps its questions,
    // and a failure here does not stop construction.
    const int fd = ::open(log.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    startWatching();
    // With access undecided or refused the microphone is left alone here; the access check that
    // arm starts deals with both cases.
    if (Permissions::authority().status(Permissions::Kind::Microphone) == Permissions::Status::Authorized)
        mic_->warm();
}

PrivateAsk::~PrivateAsk() {
    if (task_) task_->cancel();
}

QDateTime PrivateAsk::now() const {
    return services_.clock->now();
}

// Uses the app's own data root. An instance given another services_.root keeps its log under that
// one instead.
QString PrivateAsk::file() {
    return KivHome::root() + "/asks.ndjson";
}

QString PrivateAsk::asksDir() {
    return KivHome::root() + "/asks";
}

QMap<QString, QString> PrivateAsk::privacyInfo() {
    return PrivacyInfo::info();
}

QStringList PrivateAsk::missingUsageKeys() {
    return PrivacyInfo::missingUsageKeys();
}

QString PrivateAsk::currentCallID() {
    return AskLog::currentCallID(notebookCall, KivHome::root());
}

// ---------------------------------------------------------------- observable state

void PrivateAsk::setPhaseValue(const Phase& phase) {
    // Payloads count in this comparison, so a second Ending with a later time is still a change.
    // The value is stored before the signal, so slots read the new phase.
    if (phase == phase_) return;
    phase_ = phase;
    emit changed();
}

// Changes only what is shown: no recording, mute or timer follows, so an Ending set here lasts
// until scheduleIdle is called or a question starts.
void PrivateAsk::setPhase(const Phase& phase) {
    setPhaseValue(phase);
}

void PrivateAsk::setTranscript(const QString& text) {
    if (text == transcript_) return;
    transcript_ = text;
    emit changed();
}

void PrivateAsk::setProblem(const std::optional<QString>& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    emit changed();
}

void PrivateAsk::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    emit changed();
}

// ---------------------------------------------------------------- starting a question

void PrivateAsk::arm() {
    // A question waiting for its final text is still in Recording, so a new one is refused until
    // that wait is over. One in Ending can be followed at once.
    if (phase_ == Phase::Recording || phase_ == Phase::Starting) return;
    setProblem(std::nullopt);
    setTranscript(QString());
    setPhaseValue(Phase::starting());
    QPointer<PrivateAsk> self(this);
    // The checks run in a later turn of the main queue, so arm returns with the phase at Starting
    // even when they fail straight away.
    Dispatch::main().async([self] {
        if (self) self->checkAccess();
    });
}

// For questions that never reached Recording: no mute has been sent and no watchdog runs, so there
// is nothing to undo beyond the recogniser.
void PrivateAsk::fail(const QString& problem) {
    recognizer_.reset();
    setProblem(problem);
    setPhaseValue(Phase::ending(now(), false, QString()));
    scheduleIdle();
}

void PrivateAsk::checkAccess() {
    const QStringList missing = services_.missingUsageKeys ? services_.missingUsageKeys() : QStringList();
    // Tested before authorized, so no access is requested while a usage description is missing.
    if (!missing.isEmpty()) {
        log_->error("can't ask for microphone/speech access: %{public}s missing from the app's Info.plist",
                    local(missing.join(", ")).constData());
        fail(missingKeysProblem);
        return;
    }
    QPointer<PrivateAsk> self(this);
    authorized([self](bool granted) {
        // The answer may come on another thread. `self` is tested only after the hop to the main
        // queue, so the object cannot go away there between the test and its use.
        Dispatch::main().async([self, granted] {
            if (!self) return;
            if (granted)
                self->checkRecognizer();
            else
                self->fail(accessProblem);
        });
    });
}

void PrivateAsk::checkRecognizer() {
    // What is left of the previous question (its final wait already ended) goes before the next.
    if (task_) task_->cancel();
    task_.reset();
    request_.reset();
    finalContinuation_ = nullptr;
    recognizer_ = services_.recognizer ? services_.recognizer(QStringLiteral("en-US")) : nullptr;
    if (!recognizer_ || !recognizer_->isAvailable()) {
        fail(unavailableProblem);
        return;
    }
    // A recogniser that cannot work on the device is refused; there is no fallback to another kind
    // of recognition.
    if (!recognizer_->supportsOnDeviceRecognition()) {
        fail(onDeviceProblem);
        return;
    }
    QPointer<PrivateAsk> self(this);
    startEngine([self](const std::optional<QString>& error) {
        if (!self) return;
        if (error) {
            self->log_->error("engine: %s", local(*error).constData());
            self->fail(micProblem + *error);
        } else {
            self->began();
        }
    });
}

void PrivateAsk::startEngine(std::function<void(const std::optional<QString>&)> done) {
    std::shared_ptr<Speech::Request> request = recognizer_->makeRequest();
    // Raised before the microphone starts, so callbacks still on their way from the previous
    // recording no longer match in recognized.
    const quint64 recording = ++recording_;
    QPointer<PrivateAsk> self(this);
    auto handler = [self, recording](const std::optional<Speech::Result>& result,
                                     const std::optional<QString>& error) {
        Dispatch::main().async([self, recording, result, error] {
            if (self) self->recognized(recording, result, error);
        });
    };
    // The buffer callback holds the request itself and touches no member, so it does not depend on
    // this object being alive.
    mic_->start([request](const Audio::Buffer& buffer) { request->append(buffer); },
                [self, request, handler, done](const std::optional<QString>& error) {
                    if (!self) return;
                    // The recognition task begins only once the microphone has opened. After a
                    // failed start request_ and task_ stay empty, as checkRecognizer left them.
                    if (!error) {
                        self->request_ = request;
                        self->task_ = self->recognizer_->recognize(request, handler);
                    }
                    done(error);
                },
                [self, recording](const QString& reason) {
                    // A microphone that stops is treated as a recognition error without a result,
                    // so the user reads "Speech recognition stopped: the microphone stopped: " and
                    // the reason.
                    if (self) self->recognized(recording, std::nullopt, "the microphone stopped: " + reason);
                });
}

void PrivateAsk::began() {
    setPhaseValue(Phase::recording(now()));
    // Restarts the quiet time. With the value of an earlier question, the first watchdog tick
    // could find more than 20 s of silence and discard this one.
    lastTextChange_ = now();
    stopping_ = false;
    if (services_.play) services_.play(QStringLiteral("Tink"));
    mute();
    QPointer<PrivateAsk> self(this);
    watchdog_ = services_.timers->every(watchInterval, [self] {
        if (self) self->watch();
    });
}

// ---------------------------------------------------------------- recording

void PrivateAsk::watch() {
    if (phase_ != Phase::Recording) return;
    const QDateTime at = now();
    // Steady speech keeps changing the text and so never counts as settled; this limit is what
    // ends such a question, by sending it.
    if (secondsBetween(phase_.since, at) > longest) {
        finish();
        return;
    }
    // The limits are strict. With text last changed at 10 s and even ticks, the tick at 14.0 s
    // gives 4.0 and waits, and the one at 14.25 s sends the question.
    const double quiet = secondsBetween(lastTextChange_, at);
    if (transcript_.isEmpty() && quiet > silence) {
        // Set here because cancel gives no reason of its own and leaves problem_ as it finds it.
        setProblem(silenceProblem);
        cancel();
    } else if (!transcript_.isEmpty() && quiet > settled) {
        finish();
    }
}

void PrivateAsk::recognized(quint64 recording, const std::optional<Speech::Result>& result,
                            const std::optional<QString>& error) {
    if (recording != recording_) return;
    if (result) {
        // Only a different text restarts the quiet time; the same text reported again lets it run
        // on towards `settled`.
        if (result->text != transcript_) {
            setTranscript(result->text);
            lastTextChange_ = now();
        }
        if (result->isFinal && finalContinuation_) {
            // Emptied before the call, so the completion cannot be found here a second time. The
            // explicit null is needed because a moved-from std::function has an unspecified value.
            auto completion = std::move(finalContinuation_);
            finalContinuation_ = nullptr;
            completion(result->text);
        }
    }
    if (!error) return;
    // An error during the wait ends it with the text heard so far, which finish still sends. If
    // this call also brought the final result, the completion has already set Ending, so neither
    // branch runs.
    if (finalContinuation_) {
        log_->error("recognition: %s", local(*error).constData());
        auto completion = std::move(finalContinuation_);
        finalContinuation_ = nullptr;
        completion(transcript_);
    } else if (phase_ == Phase::Recording) {
        log_->error("recognition: %s", local(*error).constData());
        // The error alone does not end the recording. The watchdog does: text already heard is
        // sent once settled, and without any the question is discarded after the silence limit.
        setProblem(recognitionProblem + *error);
    }
}

// ---------------------------------------------------------------- ending a question

void PrivateAsk::finish() {
    if (phase_ != Phase::Recording || stopping_) return;
    watchdog_.reset();
    stopping_ = true;
    // Measured before the wait for the final text, so up to 1.5 s of waiting is not counted as
    // recording.
    const double duration = secondsBetween(phase_.since, now());
    QPointer<PrivateAsk> self(this);
    stopEngine([self, duration](const QString& text) {
        if (!self) return;
        const QString trimmed = TextChars::trimmedSpacesAndLineBreaks(text).toString();
        const bool sent = !trimmed.isEmpty();
        if (sent) {
            // An earlier problem, such as a failed mute, is kept; "nothing was heard" is shown
            // only when there is no other.
            self->write(trimmed, duration, QStringLiteral("orb-hold"));
        } else if (!self->problem_) {
            self->setProblem(nothingProblem);
        }
        if (self->services_.play)
            self->services_.play(sent ? QStringLiteral("Pop") : QStringLiteral("Basso"));
        self->stopping_ = false;
        self->setPhaseValue(Phase::ending(self->now(), sent, trimmed));
        // Comes after the wait, so Pavix stays muted until the microphone has stopped and the text
        // is settled.
        self->unmute();
        self->scheduleIdle();
    });
}

// Takes the same path as finish, including the wait for the final text, but drops that text and
// plays no sound.
void PrivateAsk::cancel() {
    if (phase_ != Phase::Recording || stopping_) return;
    watchdog_.reset();
    stopping_ = true;
    QPointer<PrivateAsk> self(this);
    stopEngine([self](const QString&) {
        if (!self) return;
        self->stopping_ = false;
        self->setPhaseValue(Phase::ending(self->now(), false, QString()));
        self->unmute();
        self->scheduleIdle();
    });
}

void PrivateAsk::stopEngine(std::function<void(const QString&)> completion) {
    mic_->stop();
    // Shared by pointer because `once` is copied, into finalContinuation_ and into the timer. A
    // flag held by value would be separate in each copy, and the completion could run twice.
    auto fired = std::make_shared<bool>(false);
    auto once = [fired, completion = std::move(completion)](const QString& text) {
        if (*fired) return;
        *fired = true;
        completion(text);
    };
    // Stored before endAudio, so a final result that follows quickly finds it waiting.
    finalContinuation_ = once;
    if (request_) request_->endAudio();
    const quint64 recording = recording_;
    QPointer<PrivateAsk> self(this);
    // Fires even when the final text came earlier; it then only releases the task and request, as
    // `once` has already run. Otherwise the partial transcript becomes the final text.
    services_.timers->after(finalWait, [self, once, recording] {
        if (!self) return;
        // A question started since owns the request and task now.
        if (self->recording_ == recording) {
            self->finalContinuation_ = nullptr;
            if (self->task_) self->task_->cancel();
            self->task_.reset();
            self->request_.reset();
        }
        once(self->transcript_);
    });
}

void PrivateAsk::scheduleIdle() {
    QPointer<PrivateAsk> self(this);
    // Timers of earlier endings are not cancelled. If one question ends at 0 s and another at 3 s,
    // the first timer shows Idle at 4 s and the second finds nothing to do.
    services_.timers->after(idleAfter, [self] {
        if (self && self->phase_ == Phase::Ending) self->setPhaseValue(Phase::idle());
    });
}

// ---------------------------------------------------------------- muting

void PrivateAsk::mute() {
    setMuted(false);
    const quint64 round = ++muteRound_;
    QPointer<PrivateAsk> self(this);
    // Copies for the background queue, so the blocking CLI runs read no member of this object.
    const PavixMute::Services pavix = services_.pavix;
    const Log log = *log_;
    Dispatch::global(Dispatch::QoS::UserInitiated).async([self, round, pavix, log] {
        const std::optional<QString> cli = PavixMute::findCLI(pavix, log);
        MuteOutcome outcome = MuteOutcome::Failed;
        // An unknown mute state is not equal to true, so the mute is still attempted. Its success
        // is judged by having a result at all, even an empty one.
        if (cli && PavixMute::micMuted(pavix, *cli) == true)
            outcome = MuteOutcome::AlreadyMuted;
        else if (cli && pavix.run(*cli, PavixCommands::mute()))
            outcome = MuteOutcome::Muted;
        Dispatch::main().async([self, round, cli, outcome] {
            if (self) self->muteAnswered(round, cli, outcome);
        });
    });
}

void PrivateAsk::muteAnswered(quint64 round, const std::optional<QString>& cli, MuteOutcome outcome) {
    if (round != muteRound_) {
        // A later question's mute has begun since; this one must not leave the user muted.
        if (outcome == MuteOutcome::Muted && cli) runUnmute(*cli);
        return;
    }
    cli_ = cli;
    // muted_ stays false here, so unmute will not undo a mute the user made.
    if (outcome == MuteOutcome::AlreadyMuted) {
        log_->info("pavix was already muted; leaving the mic as it is");
        return;
    }
    const bool ok = outcome == MuteOutcome::Muted;
    log_->info("pavix call mute: %s", ok ? "ok" : "failed");
    // If round 3 is answered while endedRound_ is 2, its question is still open; once that
    // question has ended, endedRound_ is 3 and the mute is undone. Muted implies that a CLI was
    // found, so *cli holds a value.
    if (round <= endedRound_) {
        // The question ended before Pavix answered: undo the mute now rather than leave it on.
        if (ok) runUnmute(*cli);
        return;
    }
    setMuted(ok);
    if (!ok && phase_ == Phase::Recording) setProblem(muteProblem);
}

void PrivateAsk::unmute() {
    // Recorded before the early return: a mute still unanswered has not set muted_ yet, and
    // muteAnswered needs this number to undo it.
    endedRound_ = muteRound_;
    if (!muted_ || !cli_) return;
    setMuted(false);
    runUnmute(*cli_);
}

void PrivateAsk::runUnmute(const QString& cli) {
    QPointer<PrivateAsk> self(this);
    const PavixMute::Runner run = services_.pavix.run;
    // The unmute runs even if this object is gone by then; only the log line needs it.
    Dispatch::global(Dispatch::QoS::UserInitiated).async([self, cli, run] {
        const bool ok = run && run(cli, PavixCommands::unmute()).has_value();
        Dispatch::main().async([self, ok] {
            if (self) self->log_->info("pavix call unmute: %s", ok ? "ok" : "failed");
        });
    });
}

// ---------------------------------------------------------------- the ask log and hand-off

void PrivateAsk::write(const QString& text, double duration, const QString& source) {
    // The call is looked up when the question is written, not when recording began. The log and
    // kiv-ask receive the same bytes.
    const QByteArray line =
        AskLog::line(now(), AskLog::currentCallID(notebookCall, services_.root), text, duration, source);
    AskLog::append(services_.root + "/asks.ndjson", line, *log_);
    // Only the length is logged, so the words of a private question stay out of the application
    // log.
    log_->info("private ask written (%ld chars)", long(TextChars::characterCount(text)));
    AskLog::handOff(services_.scripts + "/kiv-ask", line, *log_);
}

// ---------------------------------------------------------------- questions in flight

void PrivateAsk::startWatching() {
    if (askTimer_) return;
    QPointer<PrivateAsk> self(this);
    askTimer_ = services_.timers->every(pollInterval, [self] {
        if (self) self->pollAsks();
    });
    // Fills the list now instead of one interval later. From the constructor no outside slot is
    // connected yet, so a view must read inFlight() when it is created.
    pollAsks();
}

void PrivateAsk::pollAsks() {
    const std::optional<QList<AskInFlight>> questions = AsksInFlight::poll(services_.root + "/asks", now());
    // A poll without a result keeps the last list, and an equal one emits nothing, so an idle poll
    // does not signal once a second.
    if (!questions || *questions == inFlight_) return;
    inFlight_ = *questions;
    emit changed();
}
