// The real audio path against a PulseAudio server each test starts itself: a question spoken into the
// server's null sink is captured from its monitor, recognised by pocketsphinx on the device and handed
// off; the server going away mid-question, no server at all, a new source while idle, and the sounds.
#include "platform/Log.h"
#include "platform/PulseInput.h"
#include "platform/Sounds.h"
#include "platform/SpeechRecognizer.h"
#include "support/Fakes.h"
#include "support/PulseServer.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "voice/PrivateAsk.h"

#include <QJsonObject>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using Phase = PrivateAsk::Phase;

// The words of the spoken question the recogniser is expected to get, at least one of them.
const QStringList keyWords{"what", "release", "date", "new", "pricing", "price"};

bool hasKeyWord(const QString& text) {
    return std::any_of(keyWords.begin(), keyWords.end(),
                       [&](const QString& word) { return text.contains(word); });
}

class PulseCapture : public testing::Test {
protected:
    void SetUp() override {
        QString problem;
        ASSERT_TRUE(server.start(&problem)) << problem.toStdString();
        kivAsk = std::make_unique<FakeCli>(FakeCli::install(home, "kiv-ask"));
    }

    // The app's own microphone and recogniser, a real clock; only the Pavix CLI and kiv-ask are fakes.
    PrivateAsk::Services services() {
        PrivateAsk::Services s = PrivateAsk::Services::app();
        s.engine = [this](Audio::Engine::Events events) {
            ++opened;
            return Audio::makeEngine(std::move(events));
        };
        s.missingUsageKeys = [] { return QStringList(); };
        s.play = [](const QString&) {}; // a sound in the sink would be heard as a word
        // A Pavix CLI that mutes: every run of it answers.
        s.pavix.envs = {{"prod", "pavix"}};
        s.pavix.cliPath = [](const QString&) { return std::optional<QString>("/fake/pavix"); };
        s.pavix.mayRun = [](const QString&) { return true; };
        s.pavix.root = home.path();
        s.pavix.run = [](const QString&, const QStringList&) { return std::optional<QString>("ok"); };
        s.root = home.file("kiv");
        s.scripts = home.file("bin");
        return s;
    }
    void record(PrivateAsk& ask) {
        ask.arm();
        ASSERT_TRUE(waitFor([&] { return ask.phase() != Phase::Starting; }, 10));
        ASSERT_EQ(ask.phase(), Phase::Recording) << ask.problem().value_or("").toStdString();
    }

    TempHome home;
    PulseServer server;
    std::unique_ptr<FakeCli> kivAsk;
    std::atomic<int> opened = 0;
};

TEST_F(PulseCapture, AQuestionSpokenIntoTheServerIsRecognisedAndHandedOff) {
    const QString wav = home.file("question.wav");
    ASSERT_TRUE(speak("what is the release date for the new pricing", wav));
    PrivateAsk ask(services());
    record(ask);
    ASSERT_TRUE(server.play(wav));
    // The watchdog sends it once the text has settled for 4 s.
    ASSERT_TRUE(waitFor([&] { return ask.phase() == Phase::Ending; }, 30)) << ask.transcript().toStdString();
    EXPECT_TRUE(ask.phase().sent) << ask.problem().value_or("").toStdString();
    const QList<QJsonObject> lines = jsonLines(home.file("kiv/asks.ndjson"));
    ASSERT_EQ(lines.size(), 1);
    const QString text = lines[0]["text"].toString();
    EXPECT_TRUE(hasKeyWord(text)) << text.toStdString();
    ASSERT_TRUE(kivAsk->waitForCalls(1));
    EXPECT_TRUE(kivAsk->calls()[0][0].contains(text));
}

TEST_F(PulseCapture, TheServerGoingAwayMidQuestionIsShownAndTheNextQuestionReopens) {
    PrivateAsk ask(services());
    record(ask);
    server.stop();
    ASSERT_TRUE(waitFor([&] { return ask.problem().has_value(); }, 10));
    EXPECT_TRUE(ask.problem()->startsWith("Speech recognition stopped: the microphone stopped: "))
        << ask.problem()->toStdString();
    EXPECT_EQ(ask.phase(), Phase::Recording) << "recording goes on until it is ended";
    ask.cancel();
    ASSERT_TRUE(waitFor([&] { return ask.phase() == Phase::Ending; }, 5));

    QString problem;
    ASSERT_TRUE(server.start(&problem)) << problem.toStdString();
    record(ask);
    EXPECT_FALSE(ask.problem());
}

TEST_F(PulseCapture, WithoutAServerThereIsNoInputDevice) {
    server.stop();
    PrivateAsk ask(services());
    ask.arm();
    ASSERT_TRUE(waitFor([&] { return ask.phase() == Phase::Ending; }, 10));
    EXPECT_EQ(ask.problem(), "Couldn't open the microphone: no input device");
}

TEST_F(PulseCapture, ANewSourceWhileIdleReopensTheWarmInput) {
    PrivateAsk ask(services());
    ASSERT_TRUE(waitFor([&] { return opened == 1; }, 5)) << "warmed at start";
    QTest::qWait(300);
    ASSERT_TRUE(server.tool("pactl", {"load-module", "module-null-sink", "sink_name=headset"}));
    EXPECT_TRUE(waitFor([&] { return opened == 2; }, 5)) << "reopened on the new configuration";
    record(ask);
    const int whileRecording = opened;
    ASSERT_TRUE(server.tool("pactl", {"load-module", "module-null-sink", "sink_name=another"}));
    QTest::qWait(500);
    EXPECT_EQ(opened, whileRecording) << "a change while recording waits";
}

TEST_F(PulseCapture, CaptureDeliversSixteenKilohertzMonoBuffersOf1024Frames) {
    const QString wav = home.file("words.wav");
    ASSERT_TRUE(speak("testing one two three", wav));
    PulseInput input(server.address(), {});
    ASSERT_EQ(input.inputFormat(), (Audio::Format{16000, 1}));
    std::mutex mutex;
    int buffers = 0;
    int loudest = 0;
    input.installTap(1024, [&](const Audio::Buffer& buffer) {
        std::lock_guard lock(mutex);
        ++buffers;
        EXPECT_EQ(buffer.frames, 1024);
        for (qsizetype i = 0; i < buffer.frames; ++i)
            loudest = std::max(loudest, std::abs(int(buffer.samples[i])));
    });
    ASSERT_FALSE(input.start());
    ASSERT_TRUE(server.play(wav));
    input.stop();
    std::lock_guard lock(mutex);
    EXPECT_GT(buffers, 20);
    EXPECT_GT(loudest, 3000) << "the speech came through";
}

// Sounds play into the default sink: the microphone, which is that sink's monitor, hears them.
TEST_F(PulseCapture, SoundsPlayThroughTheServer) {
    PulseInput input(server.address(), {});
    std::atomic<int> loudest = 0;
    input.installTap(1024, [&](const Audio::Buffer& buffer) {
        for (qsizetype i = 0; i < buffer.frames; ++i)
            loudest = std::max(loudest.load(), std::abs(int(buffer.samples[i])));
    });
    ASSERT_FALSE(input.start());
    Sounds::play(QString(KIV_SOURCE_DIR) + "/resources/sounds/Tink.wav");
    EXPECT_TRUE(waitFor([&] { return loudest > 2000; }, 5));
    input.stop();
}

TEST(Sounds, WithoutAServerStaySilentAndSaySoOnce) {
    QStringList logged;
    std::mutex mutex;
    Log::setSink([&](const QString& category, Log::Level, const QString& message) {
        std::lock_guard lock(mutex);
        if (category == "sounds") logged << message;
    });
    const QString tink = QString(KIV_SOURCE_DIR) + "/resources/sounds/Tink.wav";
    Sounds::play(tink);
    Sounds::play(QString(KIV_SOURCE_DIR) + "/resources/sounds/Missing.wav");
    Sounds::play(tink);
    EXPECT_TRUE(waitFor(
        [&] {
            std::lock_guard lock(mutex);
            return !logged.isEmpty();
        },
        5));
    QTest::qWait(300);
    Log::setSink(nullptr);
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].startsWith("no sound server, sounds stay silent: ")) << logged[0].toStdString();
}

} // namespace
