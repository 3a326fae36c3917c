// The push-to-talk private question: checks that the app may listen, records the question through the
// warm microphone and the on-device recogniser while the user is muted in Pavix, ends it on request or
// by its watchdog, hands it to the agent side, and polls the questions the agent side is working on.
#pragma once

#include "platform/AudioInput.h"
#include "platform/SpeechRecognizer.h"
#include "platform/Timers.h"
#include "voice/AsksInFlight.h"
#include "voice/PavixMute.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class Log;
class MicInput;

class PrivateAsk : public QObject {
    Q_OBJECT
public:
    // Where the current question stands. Two phases are equal when their kinds and payloads are.
    struct Phase {
        enum Kind { Arming, Recording, Ending, Idle, Starting };
        Kind kind = Idle;
        QDateTime since;   // arming, recording: when it began; ending: when the question ended
        bool sent = false; // ending: the question was written and handed off
        QString text;      // ending: the trimmed text sent, or ""

        static Phase idle() { return {}; }
        static Phase starting() { return {Starting, {}, false, {}}; }
        static Phase recording(const QDateTime& since) { return {Recording, since, false, {}}; }
        static Phase ending(const QDateTime& at, bool sent, const QString& text) {
            return {Ending, at, sent, text};
        }
        bool operator==(const Phase&) const = default;
        // A phase compared with a kind asks only which kind it is.
        friend bool operator==(const Phase& phase, Kind kind) { return phase.kind == kind; }
    };

    // Everything the question reaches outside itself; app() gives the app's own, tests replace parts.
    struct Services {
        const Clock* clock = nullptr;
        Timers* timers = nullptr;
        Audio::EngineFactory engine;
        Speech::RecognizerFactory recognizer;
        std::function<QStringList()> missingUsageKeys;
        std::function<void(const QString& sound)> play; // "Tink", "Pop" or "Basso"
        PavixMute::Services pavix;
        QString root;    // the data root
        QString scripts; // the application's scripts folder, holding kiv-ask

        static Services app();
    };

    explicit PrivateAsk(QObject* parent = nullptr);
    explicit PrivateAsk(Services services, QObject* parent = nullptr);
    ~PrivateAsk() override;

    const Phase& phase() const { return phase_; }
    // The recognised text of the current (or last) question, untrimmed; cleared only by arm.
    const QString& transcript() const { return transcript_; }
    // What went wrong, for the notebook header; cleared only by arm.
    const std::optional<QString>& problem() const { return problem_; }
    // Questions the agent side is working on, earliest first.
    const QList<AskInFlight>& inFlight() const { return inFlight_; }
    bool muted() const { return muted_; }

    // Starts a question (ignored while one is starting or recording).
    void arm();
    // Ends the recording and sends what was heard (only while recording).
    void finish();
    // Ends the recording and discards it (only while recording).
    void cancel();

    // Appends a question to the ask log and hands it to kiv-ask. Also the debug window's test question.
    void write(const QString& text, double duration, const QString& source);
    // The debug window's test question sets the phase it shows; nothing else outside does.
    void setPhase(const Phase& phase);
    // Back to idle 4 s from now, from whichever ending the phase is in then.
    void scheduleIdle();

    // Starts the 1 s poll of the questions in flight (once).
    void startWatching();
    void pollAsks();

    // The notebook's current call, set by the app model; the call a question is filed under.
    static std::function<std::optional<QString>()> notebookCall;
    static QString currentCallID();
    // asks.ndjson and the asks folder under the data root.
    static QString file();
    static QString asksDir();
    // The owning application's Info.plist, and the usage descriptions it lacks.
    static QMap<QString, QString> privacyInfo();
    static QStringList missingUsageKeys();

    static constexpr double watchInterval = 0.25;
    static constexpr double longest = 120;   // a question is sent after this long
    static constexpr double silence = 20;    // nothing heard for this long: discarded
    static constexpr double settled = 4;     // the text unchanged for this long: sent
    static constexpr double finalWait = 1.5; // the longest wait for the final text
    static constexpr double idleAfter = 4;
    static constexpr double pollInterval = 1;

signals:
    // Any of phase, transcript, problem, inFlight and muted took a new value.
    void changed();

private:
    void checkAccess();
    void checkRecognizer();
    void fail(const QString& problem);
    void startEngine(std::function<void(const std::optional<QString>& error)> done);
    void began();
    void watch();
    void stopEngine(std::function<void(const QString& text)> completion);
    void recognized(quint64 recording, const std::optional<Speech::Result>& result,
                    const std::optional<QString>& error);
    enum class MuteOutcome { AlreadyMuted, Muted, Failed };
    void mute();
    void muteAnswered(quint64 round, const std::optional<QString>& cli, MuteOutcome outcome);
    void unmute();
    void runUnmute(const QString& cli);

    void setPhaseValue(const Phase& phase);
    void setTranscript(const QString& text);
    void setProblem(const std::optional<QString>& problem);
    void setMuted(bool muted);
    QDateTime now() const;

    Services services_;
    Phase phase_;
    QString transcript_;
    std::optional<QString> problem_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<Timers::Repeating> watchdog_;
    std::unique_ptr<MicInput> mic_;
    std::unique_ptr<Speech::Recognizer> recognizer_;
    std::shared_ptr<Speech::Request> request_;
    std::shared_ptr<Speech::Task> task_;
    QDateTime lastTextChange_;
    bool muted_ = false;
    std::optional<QString> cli_;
    std::function<void(const QString&)> finalContinuation_;
    QList<AskInFlight> inFlight_;
    std::unique_ptr<Timers::Repeating> askTimer_;

    // A recording's number, so results of an earlier one are not taken for this one's.
    quint64 recording_ = 0;
    // Set from finish or cancel until the final text arrives: a second end is ignored.
    bool stopping_ = false;
    // The number of the latest mute, and of the latest question that has ended: a mute answered after
    // its question ended is undone at once.
    quint64 muteRound_ = 0;
    quint64 endedRound_ = 0;
};
