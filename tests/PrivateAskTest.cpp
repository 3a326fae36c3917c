/*
 * Takes a spoken question from arming to the written log line, with fakes for the microphone, the
 * recogniser and both command line programs. The fixture passes these in as services, and a manual
 * clock decides when the watchdog, the final wait and the return to idle happen. A test usually
 * records, says some partial texts, ends the question and then reads the phase, the problem, the
 * sounds, the log and the recorded program runs. Timers move only when a test advances them, but
 * phase changes and program runs can arrive through events or other threads. That is why the tests
 * poll for those, or sleep for real when they expect nothing to come.
 */
#include "voice/PrivateAsk.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Timers.h"
#include "support/FakeVoice.h"
#include "support/Fakes.h"
#include "support/ScriptedAuthority.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using Phase = PrivateAsk::Phase;

// The Pavix CLI as the question's mute sees it: not on a call as far as `call show` goes, the user not
// muted, mute and unmute succeeding unless told otherwise. A held mute waits until released. Set the
// flags before recording begins.
class FakePavix {
public:
    bool alreadyMuted = false;
    bool muteWorks = true;
    bool holdMute = false;

    std::optional<QString> run(const QString& cli, const QStringList& arguments) {
        std::unique_lock lock(mutex_);
        // The run is noted before it is answered, so a test can see that a mute has been asked for
        // while its answer is still held back.
        calls_ << (QStringList{cli} + arguments);
        if (arguments == QStringList{"state", "--format", "json"})
            return alreadyMuted ? R"({"call":{"muted":true}})" : R"({"call":{"muted":false}})";
        if (arguments == QStringList{"call", "mute"}) {
            // Waiting gives up the mutex. That lets the test thread count the runs, and call
            // release, while this one is blocked.
            wake_.wait(lock, [this] { return !holdMute; });
            return muteWorks ? std::optional<QString>("muted\n") : std::nullopt;
        }
        if (arguments == QStringList{"call", "unmute"}) return QStringLiteral("unmuted\n");
        // Any other command, `call show` among them, fails without output.
        return std::nullopt;
    }
    QList<QStringList> calls() {
        // Runs come in on a background queue, so the list is copied under the lock and the caller
        // gets a snapshot that no longer changes.
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int runs(const QStringList& arguments) {
        std::lock_guard lock(mutex_);
        // The first entry is the program's path; dropping it counts a command whichever build it
        // was sent to.
        return int(std::count_if(calls_.begin(), calls_.end(),
                                 [&](const QStringList& call) { return call.mid(1) == arguments; }));
    }
    void release() {
        {
            // The flag changes under the same mutex that the waiter checks it with. Without the
            // lock, the change and the wake-up could fall between that check and the sleep, and
            // the mute would wait for ever.
            std::lock_guard lock(mutex_);
            holdMute = false;
        }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    QList<QStringList> calls_;
};

// A question on a manual clock, with a fake microphone, recogniser and Pavix CLI, and a fake kiv-ask.
class PrivateAskTest : public testing::Test {
protected:
    void SetUp() override {
        root = home.file("kiv");
        kivAsk = std::make_unique<FakeCli>(FakeCli::install(home, "kiv-ask"));
    }
    // The question goes first, and then a mute that a test left held is released; otherwise its
    // background thread would never return.
    void TearDown() override {
        ask.reset();
        unblockMute();
    }

    PrivateAsk::Services services() {
        PrivateAsk::Services s;
        s.clock = &clock;
        s.timers = &timers;
        s.engine = mic.factory();
        s.recognizer = recognizer.factory();
        s.missingUsageKeys = [this] { return missingKeys; };
        s.play = [this](const QString& sound) { sounds << sound; };
        // Only prod is in envs, while staging appears in the full list alone. With cliPath below,
        // the program for prod becomes /fake/pavix, the path that the muting tests look for.
        s.pavix.envs = {{"prod", "pavix"}};
        s.pavix.all = {{"prod", "pavix"}, {"staging", "pavix-staging"}};
        s.pavix.cliPath = [](const QString& name) -> std::optional<QString> { return "/fake/" + name; };
        s.pavix.mayRun = [](const QString&) { return true; };
        s.pavix.root = root;
        // Runs may outlive the test on their background queue, so they hold the fake, not the test.
        s.pavix.run = [fake = pavix](const QString& cli, const QStringList& arguments) {
            return fake->run(cli, arguments);
        };
        s.root = root;
        s.scripts = home.file("bin");
        return s;
    }

    QList<QStringList> cli() { return pavix->calls(); }
    int cliRuns(const QStringList& arguments) { return pavix->runs(arguments); }
    void unblockMute() { pavix->release(); }

    void make() { ask = std::make_unique<PrivateAsk>(services()); }
    void record() {
        // Keeps a question object that the test has already made, so settings and signal spies
        // attached before recording stay in use.
        if (!ask) make();
        ask->arm();
        // A failed ASSERT leaves only this helper, not the test that called it, so a test may run
        // on after a recording that never began.
        ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Recording; }));
        // Recording begins at this moment on the manual clock; advanceTo counts its seconds from
        // here.
        started = clock.now();
        elapsed = 0;
    }
    void recordMuted() {
        record();
        ASSERT_TRUE(waitFor([&] { return ask->muted(); }));
    }
    // A question sent while Pavix has not yet answered the mute.
    void sendWhileTheMuteIsHeld() {
        // Must be set before recording, because recording is what sends the mute.
        pavix->holdMute = true;
        record();
        // Waits until the mute has reached the fake. Ending the question any sooner could mean
        // that no mute was under way at all.
        ASSERT_TRUE(waitFor([&] { return cliRuns({"call", "mute"}) == 1; }));
        say("quick one");
        ask->finish();
        // A final text ends the question at once, so no timer has to be advanced while the mute is
        // held.
        recognizer.final("quick one");
        ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Ending; }));
    }
    void say(const QString& text) {
        recognizer.partial(text);
        // The partial text arrives through the event loop, so this waits until it has been taken
        // in; only then does the manual clock move on, which fixes the time of the change. A text
        // equal to the present transcript makes the wait end at once, without proof that it
        // arrived.
        ASSERT_TRUE(waitFor([&] { return ask->transcript() == text; }));
    }
    // Seconds since recording began.
    void advanceTo(double seconds) {
        // Turns a time since the start into a step. After advanceTo(0.24), advanceTo(4.25) moves
        // the timers by 4.01 s. The times in a test must therefore not go backwards.
        timers.advance(seconds - elapsed);
        elapsed = seconds;
    }
    void settle() {
        // Handling one event may post another, so a single round might stop halfway; five rounds
        // let short chains run out.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    QList<QJsonObject> lines() const { return jsonLines(root + "/asks.ndjson"); }

    TempHome home;
    QString root;
    ManualClock clock;
    // Built on the clock, so it has to be declared after it: members are set up in the order of
    // their declaration.
    ManualTimers timers{clock};
    FakeMic mic;
    FakeRecognizer recognizer;
    QStringList missingKeys;
    QStringList sounds;
    std::unique_ptr<FakeCli> kivAsk;
    // Shared, because the run service holds it too and may still use it on a background thread
    // after the fixture is gone.
    std::shared_ptr<FakePavix> pavix = std::make_shared<FakePavix>();
    std::unique_ptr<PrivateAsk> ask;
    QDateTime started;
    double elapsed = 0;
};

// ---------------------------------------------------------------- the watchdog

struct WatchRow {
    const char* name;
    QList<QPair<double, QString>> said; // seconds after the start, text recognised
    int talkUntil;                      // a new word every second until then
    double checkAt;
    enum Outcome { StillRecording, Sent, Discarded } outcome;
};

class Watchdog : public PrivateAskTest, public testing::WithParamInterface<WatchRow> {};

TEST_P(Watchdog, EndsTheQuestionOnlyPastItsLimits) {
    const WatchRow& row = GetParam();
    record();
    // A row fills either this list or talkUntil. Two entries with the same time, as in the
    // twenty-second row, make the second advance a step of zero.
    for (const auto& [at, text] : row.said) {
        advanceTo(at);
        say(text);
    }
    // A new word each second keeps the text from ever being four seconds old, so only the
    // two-minute limit can end such a question.
    for (int second = 1; second <= row.talkUntil; ++second) {
        advanceTo(second);
        say("word" + QString::number(second));
    }
    advanceTo(row.checkAt);
    settle();
    // The end of the audio is the first sign that the watchdog has acted, since the phase changes
    // only after the wait for a final text.
    EXPECT_EQ(recognizer.audioEnded(), row.outcome != WatchRow::StillRecording)
        << "the audio ends with the question";
    EXPECT_EQ(ask->phase(), Phase::Recording) << "the phase waits for the final text";

    // A row that still records at checkAt is ended by the next tick, 0.25 s later, but its final
    // wait is then not over. With checkAt 4.25 the audio ends at 4.5 and the phase would change at
    // 6.0, while this looks at 5.75.
    advanceTo(row.checkAt + PrivateAsk::finalWait);
    settle();
    switch (row.outcome) {
    case WatchRow::StillRecording:
        EXPECT_EQ(ask->phase(), Phase::Recording);
        break;
    case WatchRow::Sent:
        // The clock stands at the very moment when the final wait ran out, so the comparison also
        // checks the time stored in the phase.
        EXPECT_EQ(ask->phase(), Phase::ending(clock.now(), true, ask->transcript()));
        ASSERT_EQ(lines().size(), 1);
        EXPECT_EQ(lines()[0]["text"].toString(), ask->transcript());
        EXPECT_FALSE(ask->problem());
        EXPECT_EQ(sounds, (QStringList{"Tink", "Pop"}));
        break;
    case WatchRow::Discarded:
        // Here "uh" was taken back at 0.24 s and the text is empty again. That leaves the
        // four-second rule out and the twenty-second one in: 20.01 s have passed at the 20.25 s
        // tick.
        EXPECT_EQ(ask->phase(), Phase::ending(clock.now(), false, ""));
        EXPECT_EQ(ask->problem(), "Nothing was heard for 20 s.");
        EXPECT_TRUE(lines().isEmpty());
        EXPECT_EQ(sounds, (QStringList{"Tink"})) << "a discarded question makes no sound";
        break;
    }
}

// The watchdog ticks every 0.25 s from the start; a text that last changed at 0.25 s is exactly 4 s old
// at the 4.25 s tick, one that changed at 0.24 s is 4.01 s old.
INSTANTIATE_TEST_SUITE_P(
    PrivateAsk, Watchdog,
    testing::Values(
        WatchRow{"SettledForExactlyFourSeconds", {{0.25, "what is"}}, 0, 4.25, WatchRow::StillRecording},
        WatchRow{"SettledForJustOverFourSeconds", {{0.24, "what is"}}, 0, 4.25, WatchRow::Sent},
        WatchRow{"SilentForExactlyTwentySeconds", {}, 0, 20.0, WatchRow::StillRecording},
        WatchRow{"SilentForJustOverTwentySeconds", {{0.24, "uh"}, {0.24, ""}}, 0, 20.25, WatchRow::Discarded},
        WatchRow{"TalkingForExactlyTwoMinutes", {}, 120, 120.0, WatchRow::StillRecording},
        WatchRow{"TalkingPastTwoMinutes", {}, 120, 120.25, WatchRow::Sent}),
    [](const testing::TestParamInfo<WatchRow>& info) { return info.param.name; });

TEST_F(PrivateAskTest, SpacesOnlyAreFinishedAfterFourSecondsButNothingIsSent) {
    record();
    advanceTo(0.1);
    say("   ");
    // The spaces count as text for the watchdog. They are 3.9 s old at the 4.0 s tick and 4.15 s
    // old at this one, which ends the question.
    advanceTo(4.25);
    advanceTo(4.25 + PrivateAsk::finalWait);
    settle();
    EXPECT_EQ(ask->phase(), Phase::ending(clock.now(), false, ""));
    // Blank text is found to be nothing only at the end, so this is the message and the sound of
    // an ended question without words, not those of the twenty-second silence.
    EXPECT_EQ(ask->problem(), "Nothing was heard.");
    EXPECT_EQ(sounds, (QStringList{"Tink", "Basso"}));
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(kivAsk->calls().isEmpty());
}

// ---------------------------------------------------------------- the final text

TEST_F(PrivateAskTest, AFinalTextArrivingSoonIsWrittenAtOnceAndOnlyOnce) {
    record();
    advanceTo(1);
    say("what is the release");
    advanceTo(2.25);
    ask->finish();
    EXPECT_TRUE(recognizer.audioEnded());
    // The final text comes 0.2 s after finish, well inside the 1.5 s wait, so the question ends
    // here and not at 3.75 s.
    advanceTo(2.45);
    recognizer.final("what is the release date");
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Ending; }));
    EXPECT_EQ(ask->phase(), Phase::ending(clock.now(), true, "what is the release date"));
    ASSERT_TRUE(kivAsk->waitForCalls(1));
    // Goes past the moments when the final wait (3.75 s), the watchdog and the return to idle
    // (about 6.45 s) would fire. Any one of them that wrote the question again would show as a
    // second line.
    advanceTo(10);
    settle();
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines()[0]["text"].toString(), "what is the release date");
    // From the start to finish it is 2.25 s, rounded to one decimal.
    EXPECT_EQ(lines()[0]["duration_s"].toDouble(), 2.3)
        << "measured to the call of finish, not to the final text";
    EXPECT_EQ(kivAsk->calls().size(), 1);
    EXPECT_EQ(ask->phase(), Phase::idle()) << "idle 4 s after the end";
    EXPECT_EQ(ask->transcript(), "what is the release date") << "the text survives the return to idle";
}

TEST_F(PrivateAskTest, WithoutAFinalTextTheLastPartialIsWrittenAfterOneAndAHalfSeconds) {
    record();
    advanceTo(1);
    say("what is the release");
    advanceTo(2);
    ask->finish();
    // Finish came at 2 s and the wait lasts 1.5 s, so 3.49 is just before its end and 3.5 exactly
    // on it.
    advanceTo(3.49);
    settle();
    EXPECT_EQ(ask->phase(), Phase::Recording);
    EXPECT_TRUE(lines().isEmpty());
    advanceTo(3.5);
    settle();
    EXPECT_EQ(ask->phase(), Phase::ending(clock.now(), true, "what is the release"));
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(recognizer.cancels(), 1) << "the task is cancelled when the wait ends";
    // Comes after the task was cancelled and the line written; it must neither add a line nor
    // change the one that is there.
    recognizer.final("too late");
    advanceTo(5);
    settle();
    EXPECT_EQ(lines().size(), 1);
}

TEST_F(PrivateAskTest, EndingAgainDuringTheFinalWaitWritesTheQuestionOnce) {
    record();
    say("is the budget approved");
    advanceTo(1);
    ask->finish();
    advanceTo(1.5);
    // Neither a second finish nor a cancel may touch a question that is already ending: the wait
    // does not start over and the text is not thrown away.
    ask->finish();
    ask->cancel();
    advanceTo(3);
    settle();
    ASSERT_TRUE(kivAsk->waitForCalls(1));
    EXPECT_EQ(lines().size(), 1);
    // Finish at 1 s plus 1.5 s of waiting gives 2.5 s. A wait begun again by the second finish
    // would have ended at 3.0 s.
    EXPECT_EQ(ask->phase(), Phase::ending(started.addMSecs(2500), true, "is the budget approved"));
    EXPECT_EQ(sounds, (QStringList{"Tink", "Pop"}));
    EXPECT_TRUE(waitFor([&] { return cliRuns({"call", "unmute"}) == 1; }));
    // The unmute runs on a background queue in real time, so a second one gets 200 ms to show up
    // before the count is checked again.
    QTest::qWait(200);
    EXPECT_EQ(cliRuns({"call", "unmute"}), 1);
    EXPECT_EQ(kivAsk->calls().size(), 1);
}

TEST_F(PrivateAskTest, ARecognitionErrorAfterFinishDeliversTheTextAtOnce) {
    record();
    say("where is the contract");
    ask->finish();
    // After finish an error means that no final text will come, so the last partial is written
    // without waiting any longer. The error itself is not shown as a problem.
    recognizer.fail("the audio ended early");
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Ending; })) << "no 1.5 s wait";
    EXPECT_EQ(lines().size(), 1);
    EXPECT_FALSE(ask->problem());
}

TEST_F(PrivateAskTest, ARecognitionErrorWhileRecordingIsShownAndRecordingGoesOn) {
    record();
    say("hello");
    recognizer.fail("the recogniser could not read the audio");
    ASSERT_TRUE(waitFor([&] { return ask->problem().has_value(); }));
    EXPECT_EQ(ask->problem(), "Speech recognition stopped: the recogniser could not read the audio");
    EXPECT_EQ(ask->phase(), Phase::Recording);
    mic.interrupt("Connection terminated");
    // Waits for the text to differ from the first error, because a problem is already set and its
    // mere presence would prove nothing.
    ASSERT_TRUE(waitFor([&] {
        return ask->problem() != "Speech recognition stopped: the recogniser could not read the audio";
    }));
    EXPECT_EQ(ask->problem(), "Speech recognition stopped: the microphone stopped: Connection terminated");
    EXPECT_EQ(ask->phase(), Phase::Recording);
}

TEST_F(PrivateAskTest, APartialEqualToTheTextDoesNotMoveTheSettleTime) {
    record();
    advanceTo(0.24);
    say("what is");
    advanceTo(2);
    // Sent straight to the recogniser and not through say, whose wait would be over before the
    // partial arrived, as the transcript already matches.
    recognizer.partial("what is");
    settle();
    advanceTo(4.25);
    settle();
    // Counted from 0.24 s the text is 4.01 s old and the question ends. Had the repeat moved the
    // time to 2 s, it would be only 2.25 s old and the audio would still run.
    EXPECT_TRUE(recognizer.audioEnded());
}

// ---------------------------------------------------------------- starting and failing

TEST_F(PrivateAskTest, ArmIsIgnoredWhileStartingOrRecordingAndStartsAfreshWhileEnding) {
    make();
    ask->arm();
    // The phase changes within the call to arm itself, which is what lets the second arm see that
    // a start is under way.
    EXPECT_EQ(ask->phase(), Phase::starting());
    ask->arm();
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Recording; }));
    ask->arm();
    settle();
    // Three calls to arm so far, but only the first one began a recognition.
    EXPECT_EQ(recognizer.tasks(), 1);
    say("first question");
    ask->finish();
    recognizer.final("first question");
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Ending; }));
    ask->arm();
    // The old transcript is cleared at once and not when the new recording begins, so the first
    // question's text never appears under the second.
    EXPECT_EQ(ask->transcript(), "");
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Recording; }));
    EXPECT_EQ(recognizer.tasks(), 2);
    EXPECT_EQ(mic.opened(), 1) << "the warm engine is used again";
    // Moves past the moment when the first question's final wait would have ended; a wait left
    // running would end the second question here.
    timers.advance(PrivateAsk::finalWait);
    settle();
    EXPECT_EQ(ask->phase(), Phase::Recording) << "the first question's wait does not touch the second";
    say("second");
    EXPECT_EQ(ask->transcript(), "second");
}

struct FailRow {
    const char* name;
    // Sets the fakes up for one kind of failure. It runs before the question object exists,
    // because making that object already opens the microphone.
    std::function<void(FakeMic&, FakeRecognizer&, QStringList& missingKeys)> setUp;
    const char* problem;
};

class FailureBeforeRecording : public PrivateAskTest, public testing::WithParamInterface<FailRow> {};

TEST_P(FailureBeforeRecording, ShowsItsProblemWithoutSoundOrMute) {
    GetParam().setUp(mic, recognizer, missingKeys);
    make();
    ask->arm();
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Ending; }));
    // The clock has not moved in this test, so the end bears the same time as the start.
    EXPECT_EQ(ask->phase(), Phase::ending(clock.now(), false, ""));
    EXPECT_EQ(ask->problem(), GetParam().problem);
    EXPECT_TRUE(sounds.isEmpty());
    QTest::qWait(50);
    // The mute belongs to recording, which was never reached; the short real wait gives a stray
    // background run the time to appear.
    EXPECT_TRUE(cli().isEmpty()) << "never muted, never unmuted";
    timers.advance(PrivateAsk::idleAfter);
    EXPECT_EQ(ask->phase(), Phase::idle());
    EXPECT_EQ(ask->problem(), GetParam().problem) << "the problem survives the return to idle";
}

INSTANTIATE_TEST_SUITE_P(
    PrivateAsk, FailureBeforeRecording,
    testing::Values(
        FailRow{"UsageDescriptionsMissing",
                [](FakeMic&, FakeRecognizer&, QStringList& keys) {
                    keys = {"NSSpeechRecognitionUsageDescription"};
                },
                "This Pavix build can't let Kiv listen yet: it doesn't declare speech recognition. Update "
                "Pavix, or "
                "type your question instead."},
        FailRow{"NoRecogniser", [](FakeMic&, FakeRecognizer& r, QStringList&) { r.setNone(true); },
                "Speech recognition isn't available right now."},
        FailRow{"RecogniserUnavailable",
                [](FakeMic&, FakeRecognizer& r, QStringList&) { r.setAvailable(false); },
                "Speech recognition isn't available right now."},
        FailRow{"NotOnTheDevice", [](FakeMic&, FakeRecognizer& r, QStringList&) { r.setOnDevice(false); },
                "On-device speech isn't available for en-US on this computer."},
        FailRow{"NoInputDevice", [](FakeMic& m, FakeRecognizer&, QStringList&) { m.setNoInput(true); },
                "Couldn't open the microphone: no input device"},
        FailRow{"EngineWillNotStart",
                [](FakeMic& m, FakeRecognizer&, QStringList&) { m.setStartError("Device or resource busy"); },
                "Couldn't open the microphone: Device or resource busy"}),
    [](const testing::TestParamInfo<FailRow>& info) { return info.param.name; });

struct AccessRow {
    const char* name;
    // The first two are the states before the question, the next two what a prompt would answer.
    // The answers matter only for a kind that is not determined yet.
    Permissions::Status microphone, speech;
    Permissions::Status micAnswer, speechAnswer;
    QList<Permissions::Kind> asked;
    bool records;
};

class Access : public PrivateAskTest, public testing::WithParamInterface<AccessRow> {};

TEST_P(Access, AsksForTheMicrophoneFirstAndSpeechOnlyOnceItIsGranted) {
    const AccessRow& row = GetParam();
    // Made before the question object, so the scripted states are in place by the time arm asks
    // for them.
    ScriptedAuthority authority(row.microphone, row.speech);
    authority.answer(Permissions::Kind::Microphone, row.micAnswer);
    authority.answer(Permissions::Kind::Speech, row.speechAnswer);
    make();
    ask->arm();
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Ending || ask->phase() == Phase::Recording; }));
    // The exact list fixes both the order of the prompts and their absence: a kind already granted
    // or denied is not asked for again.
    EXPECT_EQ(authority.requests(), row.asked);
    if (row.records) {
        EXPECT_EQ(ask->phase(), Phase::Recording);
    } else {
        EXPECT_EQ(ask->problem(), "Kiv needs microphone and speech recognition access (Settings → Privacy).");
        // With access refused the microphone must not even be started, whichever of the two was
        // refused.
        EXPECT_EQ(mic.starts(), 0);
    }
}

using S = Permissions::Status;
using K = Permissions::Kind;
// The rows where the microphone is denied or refused leave speech undetermined and would grant it,
// yet expect no prompt for it: once the microphone is out, the second prompt has no use.
// SpeechRefusedAtThePrompt shows the opposite end, where only speech is asked for because the
// microphone was granted before.
INSTANTIATE_TEST_SUITE_P(
    PrivateAsk, Access,
    testing::Values(
        AccessRow{"BothGranted", S::Authorized, S::Authorized, S::Authorized, S::Authorized, {}, true},
        AccessRow{"MicrophoneDenied", S::Denied, S::NotDetermined, S::Authorized, S::Authorized, {}, false},
        AccessRow{
            "MicrophoneRestricted", S::Restricted, S::Authorized, S::Authorized, S::Authorized, {}, false},
        AccessRow{"MicrophoneRefusedAtThePrompt",
                  S::NotDetermined,
                  S::NotDetermined,
                  S::Denied,
                  S::Authorized,
                  {K::Microphone},
                  false},
        AccessRow{"SpeechRefusedAtThePrompt",
                  S::Authorized,
                  S::NotDetermined,
                  S::Authorized,
                  S::Denied,
                  {K::Speech},
                  false},
        AccessRow{"BothGrantedAtThePrompts",
                  S::NotDetermined,
                  S::NotDetermined,
                  S::Authorized,
                  S::Authorized,
                  {K::Microphone, K::Speech},
                  true}),
    [](const testing::TestParamInfo<AccessRow>& info) { return info.param.name; });

TEST_F(PrivateAskTest, MissingUsageDescriptionsAreLoggedInOrder) {
    QStringList logged;
    Log::setSink([&](const QString& category, Log::Level, const QString& message) {
        // Other parts of the program log through the same sink, so only this category is kept.
        if (category == "private-ask") logged << message;
    });
    missingKeys = {"NSMicrophoneUsageDescription", "NSSpeechRecognitionUsageDescription"};
    make();
    ask->arm();
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Ending; }));
    // The sink refers to the local list and has to be taken away before that list goes.
    Log::setSink(nullptr);
    EXPECT_TRUE(logged.contains("can't ask for microphone/speech access: NSMicrophoneUsageDescription, "
                                "NSSpeechRecognitionUsageDescription missing from the app's Info.plist"))
        << logged.join('\n').toStdString();
}

// ---------------------------------------------------------------- the microphone

TEST_F(PrivateAskTest, TheMicrophoneIsWarmedAtStartAndKeptBetweenQuestions) {
    make();
    // Nothing has been armed yet, so this opening comes from making the object alone.
    ASSERT_TRUE(waitFor([&] { return mic.opened() == 1; }));
    record();
    EXPECT_TRUE(mic.feed());
    EXPECT_EQ(recognizer.frames(), 1024) << "the tap hands buffers to the request";
    ask->cancel();
    // The engine stops some time after cancel returns, hence the wait; only then can feeding show
    // whether the tap is gone.
    ASSERT_TRUE(waitFor([&] { return !mic.running(); }));
    EXPECT_FALSE(mic.feed()) << "the tap is removed";
    timers.advance(PrivateAsk::finalWait);
    settle();
    EXPECT_EQ(mic.opened(), 1);
}

TEST_F(PrivateAskTest, WithNoInputTheNextAttemptOpensAFreshEngine) {
    mic.setNoInput(true);
    make();
    ask->arm();
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Ending; }));
    EXPECT_EQ(ask->problem(), "Couldn't open the microphone: no input device");
    // Taken as a starting point, since the warm-up and the failed attempt may both have opened an
    // engine. What counts is exactly one more afterwards.
    const int opened = mic.opened();
    mic.setNoInput(false);
    ask->arm();
    ASSERT_TRUE(waitFor([&] { return ask->phase() == Phase::Recording; }));
    EXPECT_EQ(mic.opened(), opened + 1);
}

TEST_F(PrivateAskTest, AConfigurationChangeReopensOnlyAnIdleEngine) {
    make();
    ASSERT_TRUE(waitFor([&] { return mic.opened() == 1; }));
    mic.changeConfiguration();
    ASSERT_TRUE(waitFor([&] { return mic.opened() == 2; })) << "an idle warm engine is reopened at once";
    record();
    mic.changeConfiguration();
    // Reopening would happen a little later and not in the call itself, so the test gives it 100
    // ms before it looks.
    QTest::qWait(100);
    EXPECT_EQ(mic.opened(), 2) << "a change while recording is ignored";
    EXPECT_TRUE(mic.running());
}

// ---------------------------------------------------------------- muting

TEST_F(PrivateAskTest, MutesWhileRecordingAndUnmutesWithTheSameCLIAfterwards) {
    recordMuted();
    // The order is part of the rule: first whether there is a call, then whether the user is
    // already muted, and only then the mute. Asking for the state after muting would hide a mute
    // of the user's own.
    EXPECT_EQ(cli(), (QList<QStringList>{{"/fake/pavix", "call", "show", "--only", "id"},
                                         {"/fake/pavix", "state", "--format", "json"},
                                         {"/fake/pavix", "call", "mute"}}));
    // Points the settings at staging while prod is muted. Choosing the program anew at the end
    // would unmute the wrong build and leave the call muted.
    home.write("kiv/agent.json", R"({"env":"staging"})");
    say("hello");
    ask->finish();
    timers.advance(PrivateAsk::finalWait);
    ASSERT_TRUE(waitFor([&] { return cliRuns({"call", "unmute"}) == 1; }));
    EXPECT_EQ(cli().last(), (QStringList{"/fake/pavix", "call", "unmute"}))
        << "agent.json changed since: no matter";
    EXPECT_FALSE(ask->muted());
}

TEST_F(PrivateAskTest, CancelWritesNothingButUnmutes) {
    recordMuted();
    say("never mind");
    ask->cancel();
    // Cancelling waits like finishing does, so the phase reaches its end, without a text, only
    // after this step.
    timers.advance(PrivateAsk::finalWait);
    ASSERT_TRUE(waitFor([&] { return cliRuns({"call", "unmute"}) == 1; }));
    EXPECT_EQ(ask->phase(), Phase::ending(clock.now(), false, ""));
    EXPECT_TRUE(lines().isEmpty());
    EXPECT_TRUE(kivAsk->calls().isEmpty());
    // The start sound alone: neither the one for a sent question nor the one for an empty one
    // follows.
    EXPECT_EQ(sounds, (QStringList{"Tink"}));
    EXPECT_FALSE(ask->problem());
}

TEST_F(PrivateAskTest, AUserWhoMutedThemselvesStaysMuted) {
    pavix->alreadyMuted = true;
    record();
    // Waits until the state has been read, so the choice not to mute rests on the answer and not
    // on a question that ended too early.
    ASSERT_TRUE(waitFor([&] { return cliRuns({"state", "--format", "json"}) == 1; }));
    say("hello");
    ask->finish();
    timers.advance(PrivateAsk::finalWait);
    settle();
    QTest::qWait(100);
    EXPECT_EQ(cliRuns({"call", "mute"}), 0);
    // An unmute here would open the microphone of someone who had chosen to be silent, so only a
    // mute made by the question itself is undone.
    EXPECT_EQ(cliRuns({"call", "unmute"}), 0);
    EXPECT_FALSE(ask->problem());
}

TEST_F(PrivateAskTest, AFailedMuteIsShownAndAnEmptyQuestionKeepsThatProblem) {
    pavix->muteWorks = false;
    record();
    ASSERT_TRUE(waitFor([&] { return ask->problem().has_value(); }));
    EXPECT_EQ(ask->problem(), "Couldn't mute Pavix — the call can hear you.");
    EXPECT_EQ(ask->phase(), Phase::Recording) << "recording goes on";
    ask->finish();
    timers.advance(PrivateAsk::finalWait);
    settle();
    EXPECT_EQ(ask->phase(), Phase::ending(clock.now(), false, ""));
    // Without the earlier problem this would read "Nothing was heard."; the failed mute matters
    // more, as the call may have heard the user. The sound for an empty question is still played.
    EXPECT_EQ(ask->problem(), "Couldn't mute Pavix — the call can hear you.");
    EXPECT_EQ(sounds, (QStringList{"Tink", "Basso"}));
    // The mute did not take hold, so there is nothing to take back.
    EXPECT_EQ(cliRuns({"call", "unmute"}), 0);
}

TEST_F(PrivateAskTest, AMuteThatSucceedsAfterTheQuestionEndedIsUndoneAtOnce) {
    sendWhileTheMuteIsHeld();
    // The question is over but the mute has no answer yet. Unmuting now could run ahead of the
    // mute and leave the user muted afterwards.
    EXPECT_EQ(cliRuns({"call", "unmute"}), 0) << "nothing to undo yet";
    unblockMute();
    // The late success is noticed after the end and answered with an unmute straight away, since
    // no later step of the question would do it.
    ASSERT_TRUE(waitFor([&] { return cliRuns({"call", "unmute"}) == 1; }));
    EXPECT_FALSE(ask->muted());
    EXPECT_FALSE(ask->problem()) << "the phase had moved on";
}

TEST_F(PrivateAskTest, AMuteThatFailsAfterTheQuestionEndedShowsNothing) {
    pavix->muteWorks = false;
    sendWhileTheMuteIsHeld();
    unblockMute();
    QTest::qWait(100);
    // The warning is meant for someone who is still speaking; with the question already sent it
    // would only confuse.
    EXPECT_FALSE(ask->problem());
    EXPECT_EQ(cliRuns({"call", "unmute"}), 0);
}

// ---------------------------------------------------------------- hand-off and questions in flight

TEST_F(PrivateAskTest, TheAskLogIsCreatedEmptyAtStart) {
    make();
    // The file is there as soon as the object is made, before any question, so a reader can open
    // it without waiting for the first line.
    EXPECT_TRUE(QFile::exists(root + "/asks.ndjson"));
    EXPECT_EQ(readFile(root + "/asks.ndjson"), "");
}

TEST_F(PrivateAskTest, TheDebugQuestionIsWrittenAndHandedOffLikeASpokenOne) {
    make();
    ask->write("What did we decide?", 0, "debug");
    ask->setPhase(Phase::ending(clock.now(), true, "What did we decide?"));
    // Writing a question moves neither the phase nor the idle timer, so a caller that skips the
    // recording has to do both itself, as these lines show.
    ask->scheduleIdle();
    ASSERT_TRUE(kivAsk->waitForCalls(1));
    ASSERT_EQ(lines().size(), 1);
    const QJsonObject line = lines()[0];
    EXPECT_EQ(line["source"].toString(), "debug");
    EXPECT_EQ(line["duration_s"].toDouble(), 0);
    // The program gets one argument, the same compact JSON object that was added to the log, so
    // both carry the same question.
    EXPECT_EQ(kivAsk->calls()[0],
              QStringList{QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact))});
    timers.advance(PrivateAsk::idleAfter);
    EXPECT_EQ(ask->phase(), Phase::idle());
}

TEST_F(PrivateAskTest, QuestionsInFlightArePolledEverySecondAndPublishedOnlyOnChange) {
    make();
    QSignalSpy changed(ask.get(), &PrivateAsk::changed);
    // The start time is taken from the manual clock, so the question is exactly 10 s old whatever
    // the real time is.
    const double now = clock.nowSeconds();
    home.write("kiv/asks/q1/status.json",
               QStringLiteral(R"({"state":"running","started_at":%1,"text":"When does it ship?"})")
                   .arg(now - 10)
                   .toUtf8());
    timers.advance(PrivateAsk::pollInterval);
    ASSERT_EQ(ask->inFlight().size(), 1);
    EXPECT_EQ(ask->inFlight()[0].state, "running");
    EXPECT_EQ(changed.count(), 1);
    // Three more polls read the same file. Its content is equal to what is already published, so
    // the signal count has to stay at one.
    timers.advance(PrivateAsk::pollInterval * 3);
    EXPECT_EQ(changed.count(), 1) << "nothing changed, nobody told";
}

} // namespace
