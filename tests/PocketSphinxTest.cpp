// The real recogniser, headless: espeak-ng speaks a question into a WAV file, which goes through the WAV
// source or straight into a request, and pocketsphinx with the packaged model recognises it on the
// device. Synthetic voices come out rough, so these tests look for a key word, never an exact text.
#include "platform/PocketSphinx.h"

#include "platform/WavFile.h"
#include "platform/WavInput.h"
#include "support/Fakes.h"
#include "support/PulseServer.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "voice/PrivateAsk.h"

#include <QJsonObject>
#include <QTest>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using Phase = PrivateAsk::Phase;

const QString question = "what is the release date for the new pricing";
// Any of the question's telling words: the rough synthetic voice rarely comes back whole.
const QStringList keyWords{"what", "release", "date", "new", "pricing", "price"};

bool hasKeyWord(const QString& text) {
    return std::any_of(keyWords.begin(), keyWords.end(),
                       [&](const QString& word) { return text.contains(word); });
}

class Recognition : public testing::Test {
protected:
    void SetUp() override {
        wav = home.file("question.wav");
        ASSERT_TRUE(speak(question, wav)) << "espeak-ng is needed (bash tools/deps.sh)";
        file = WavFile::read(wav);
        ASSERT_TRUE(file);
    }

    TempHome home;
    QString wav;
    std::optional<WavFile> file;
};

// What a task reported, in order.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    QList<Speech::Result> results;
    QStringList errors;

    Speech::Handler handler() {
        return [this](const std::optional<Speech::Result>& result, const std::optional<QString>& error) {
            std::lock_guard lock(mutex);
            if (result) results << *result;
            if (error) errors << *error;
            changed.notify_all();
        };
    }
    bool waitForFinal(int seconds) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [this] {
            return !errors.isEmpty() || (!results.isEmpty() && results.last().isFinal);
        });
    }
};

TEST_F(Recognition, PartialTextsAsTheHypothesisChangesThenOneFinalText) {
    auto recognizer = PocketSphinx::recognizer();
    ASSERT_TRUE(recognizer->isAvailable()) << "pocketsphinx-en-us is needed";
    EXPECT_TRUE(recognizer->supportsOnDeviceRecognition());
    auto request = recognizer->makeRequest();
    Reports reports;
    auto task = recognizer->recognize(request, reports.handler());
    // The file as it comes, at 22 kHz: the request takes any rate and channel count.
    for (qsizetype at = 0; at < file->frames(); at += 1024) {
        const qsizetype frames = std::min<qsizetype>(1024, file->frames() - at);
        request->append(Audio::Buffer{file->samples.data() + at, frames, file->format});
    }
    request->endAudio();
    ASSERT_TRUE(reports.waitForFinal(60));
    std::lock_guard lock(reports.mutex);
    EXPECT_TRUE(reports.errors.isEmpty()) << reports.errors.join('\n').toStdString();
    ASSERT_GE(reports.results.size(), 2);
    for (qsizetype i = 0; i + 1 < reports.results.size(); ++i) {
        EXPECT_FALSE(reports.results[i].isFinal);
        if (i > 0) {
            EXPECT_NE(reports.results[i].text, reports.results[i - 1].text) << "only changes are told";
        }
    }
    EXPECT_TRUE(hasKeyWord(reports.results.last().text)) << reports.results.last().text.toStdString();
}

TEST_F(Recognition, ACancelledTaskReportsNothingMore) {
    auto recognizer = PocketSphinx::recognizer();
    auto request = recognizer->makeRequest();
    Reports reports;
    auto task = recognizer->recognize(request, reports.handler());
    request->append(
        Audio::Buffer{file->samples.data(), std::min<qsizetype>(8000, file->frames()), file->format});
    task->cancel();
    const qsizetype told = [&] {
        std::lock_guard lock(reports.mutex);
        return reports.results.size();
    }();
    request->append(Audio::Buffer{file->samples.data(), file->frames(), file->format});
    request->endAudio();
    QTest::qWait(500);
    std::lock_guard lock(reports.mutex);
    EXPECT_EQ(reports.results.size(), told);
    EXPECT_TRUE(reports.errors.isEmpty());

    // The decoder goes on to the next recognition.
    auto next = recognizer->makeRequest();
    Reports again;
    auto nextTask = recognizer->recognize(next, again.handler());
    next->append(Audio::Buffer{file->samples.data(), file->frames(), file->format});
    next->endAudio();
    EXPECT_TRUE(again.waitForFinal(60));
}

TEST(PocketSphinxModel, AMissingModelIsNotAvailable) {
    EXPECT_FALSE(PocketSphinx::recognizer("/nonexistent/model")->isAvailable());
    EXPECT_TRUE(PocketSphinx::arguments().contains("/dev/null")) << "the decoder logs nothing";
    EXPECT_FALSE(Speech::makeRecognizer("de-DE")) << "the packaged model is US English";
}

// The whole question with the WAV file as the microphone: recognised on the device, written and handed off.
TEST_F(Recognition, AQuestionFromTheWavSourceIsWrittenWithAKeyWord) {
    FakeCli kivAsk = FakeCli::install(home, "kiv-ask");
    PrivateAsk::Services services = PrivateAsk::Services::app();
    services.engine = [this](Audio::Engine::Events events) {
        return std::make_unique<WavInput>(file, std::move(events), false);
    };
    services.missingUsageKeys = [] { return QStringList(); };
    services.play = [](const QString&) {};
    // A Pavix CLI that mutes: every run of it answers.
    services.pavix.envs = {{"prod", "pavix"}};
    services.pavix.cliPath = [](const QString&) { return std::optional<QString>("/fake/pavix"); };
    services.pavix.mayRun = [](const QString&) { return true; };
    services.pavix.root = home.path();
    services.pavix.run = [](const QString&, const QStringList&) { return std::optional<QString>("ok"); };
    services.root = home.file("kiv");
    services.scripts = home.file("bin");
    PrivateAsk ask(services);
    ask.arm();
    ASSERT_TRUE(waitFor([&] { return ask.phase() == Phase::Recording; }, 10))
        << ask.problem().value_or("").toStdString();
    ASSERT_TRUE(waitFor([&] { return ask.phase() == Phase::Ending; }, 60)) << "the watchdog ends it";
    const QList<QJsonObject> lines = jsonLines(home.file("kiv/asks.ndjson"));
    ASSERT_EQ(lines.size(), 1) << ask.problem().value_or("").toStdString();
    EXPECT_TRUE(hasKeyWord(lines[0]["text"].toString())) << lines[0]["text"].toString().toStdString();
    EXPECT_TRUE(kivAsk.waitForCalls(1));
}

} // namespace
