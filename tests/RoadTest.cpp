// The whole road of a call, in live mode, the way a user first meets it: a simulated Pavix build plays a
// call, the stand-in agent is launched and replays a recorded call's cards, and the companion notices
// the call, records and captures it, shows the notebook, folds the cards, votes, shares a card with the
// call, runs the after-call script and hides the notebook when the call ends. Along the road the
// simulator's stream dies and prints garbage, the agent writes 5,000 cards in a burst, and the log is
// truncated: nothing crashes and no card that is in the file is lost.
#include "app/App.h"
#include "model/HeaderStatus.h"
#include "model/HotkeyManager.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Bundle.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/FakeVoice.h"
#include "support/Fakes.h"
#include "support/SimulatedPavix.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/notebook/DockedTab.h"
#include "ui/notebook/NotebookWindow.h"
#include "voice/PrivateAsk.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QWidget>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>

namespace {

const QString callId = "5a1d2c3b-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

QStringList noteIds(const NotebookLog& log) {
    QStringList ids;
    for (const PadNote& note : log.notes())
        ids << note.id;
    return ids;
}

bool notebookVisible() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const bool notebook = dynamic_cast<NotebookWindow*>(window) || dynamic_cast<DockedTab*>(window);
        if (notebook && window->isVisible()) return true;
    }
    return false;
}

void appendRaw(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

QByteArray scenario() {
    QJsonArray timeline;
    auto step = [&](double at, const QString& event, QJsonObject more = {}) {
        more.insert("at", at);
        more.insert("event", event);
        timeline.append(more);
    };
    step(1, "ring", {{"call", callId}, {"title", "Review: capture pipeline rewrite"}});
    step(2, "connect");
    step(2.5, "join", {{"name", "Priya Natarajan"}});
    step(3, "say", {{"speaker", "Priya Natarajan"}, {"text", "Let's walk through the capture rewrite."}});
    step(7, "garbage", {{"text", "\x01 not json at all {{{"}});
    step(8, "drop_stream");
    step(9, "join", {{"name", "Tomás Oyelaran"}});
    step(24, "end");
    QJsonObject user{
        {"id", 4242}, {"full_name", "Sam Rivera"}, {"short_name", "Sam"}, {"email", "sam@example.org"}};
    return QJsonDocument(QJsonObject{{"user", user}, {"timeline", timeline}}).toJson();
}

class Road : public testing::Test {
protected:
    void SetUp() override {
        root = Environment::value("KIV_HOME");
        Bundle::setMainForTesting(KIV_BUNDLE_DIR);
        FakeCli::claude(home); // on the login search path, so the after-call script runs
        Environment::set("PATH", home.file("bin") + ':' + Environment::value("PATH"));
        Environment::set("KIV_HOST", "prod");
        Environment::set("KIV_AGENT_REPLAY",
                         QString(KIV_BUNDLE_DIR) + "/Contents/Resources/fixtures/pr-review.jsonl");
        Environment::set("KIV_AGENT_REPLAY_SPEED", "20");
        Environment::set("KIV_AGENT_STEP", "0.2");
        Environment::set("KIV_AGENT_BEAT", "2");
        const QString failed = SimulatedPavix::install(home, root, scenario());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        Log::setSink([this](const QString& category, Log::Level, const QString& message) {
            std::lock_guard lock(logMutex);
            logs << category + ": " + message;
        });
    }

    void TearDown() override {
        Log::setSink(nullptr);
        // The stand-in agent stops once agent.json no longer names it; its replay ends by itself.
        SimulatedPavix::stopAgent(root);
    }

    QString simLog() const { return home.file("apps/PavixSim.state/commands.jsonl"); }
    int commandsLike(const QStringList& words) const {
        int count = 0;
        for (const QJsonObject& line : jsonLines(simLog())) {
            const QString args = line.value("argv").toVariant().toStringList().join(' ');
            if (std::all_of(words.begin(), words.end(), [&](const QString& w) { return args.contains(w); }))
                ++count;
        }
        return count;
    }
    bool logged(const QString& text) {
        std::lock_guard lock(logMutex);
        return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return l.contains(text); });
    }

    TempHome home;
    QString root;
    std::mutex logMutex;
    QStringList logs;
};

} // namespace

TEST_F(Road, ACallFromRingToEnd) {
    AppDelegate delegate({"pavix-kiv", "--live", "--host", "prod"});
    PreviewModel& model = delegate.model();
    NotebookLog& log = model.notebookLog();
    delegate.applicationDidFinishLaunching();
    EXPECT_FALSE(notebookVisible());

    // The call connects: call.json names it, the notebook shows, capture starts.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(root + "/call.json"); }, 15)) << "no call.json";
    const QJsonObject live = QJsonDocument::fromJson(readFile(root + "/call.json")).object();
    EXPECT_EQ(live.value("env").toString(), "prod");
    EXPECT_EQ(live.value("call").toString(), callId);
    EXPECT_GT(live.value("at").toDouble(), 1.6e12);
    ASSERT_TRUE(waitFor([&] { return model.calls().value("prod") == callId; }, 5));
    EXPECT_TRUE(waitFor(notebookVisible, 5)) << "the first live call shows the notebook";
    EXPECT_EQ(log.pinned(), callId);

    // The stand-in agent is launched, follows the call and replays the recorded cards, in order.
    const QStringList recorded = {"pr-scope", "audio-latency", "camera-threads", "no-flag", "test-plan"};
    ASSERT_TRUE(waitFor([&] { return noteIds(log).size() >= recorded.size(); }, 20))
        << noteIds(log).join(',').toStdString();
    EXPECT_EQ(noteIds(log), recorded);
    EXPECT_EQ(log.note("no-flag")->alert, true);
    EXPECT_EQ(log.title(), "Review: capture pipeline rewrite");

    // A thumbs-up and a share reach the log and the call.
    const PadNote scope = *log.note("pr-scope");
    log.vote(scope, true, "", "thumb");
    EXPECT_EQ(log.note("pr-scope")->vote, true);
    const QString logFile = NotebookLog::url(callId);
    EXPECT_TRUE(
        readFile(logFile).contains(R"("note":"pr-scope","source":"thumb","type":"vote","vote":"up")"));
    ASSERT_TRUE(model.canShare());
    model.share(*log.note("audio-latency"));
    ASSERT_TRUE(waitFor([&] { return log.note("audio-latency")->share.has_value(); }, 10));
    EXPECT_EQ(log.note("audio-latency")->share, PadShare::makePosted());
    EXPECT_EQ(log.note("audio-latency")->voteSource, "share");
    const QDir cards(home.file("apps/PavixSim.state/cards"));
    ASSERT_EQ(cards.entryList(QDir::Files).size(), 1);
    const QJsonObject posted =
        QJsonDocument::fromJson(readFile(cards.filePath(cards.entryList(QDir::Files).first()))).object();
    EXPECT_EQ(posted.value("call").toString(), callId);
    EXPECT_EQ(posted.value("via").toString(), "Pavix Kiv");
    EXPECT_EQ(posted.value("card").toObject().value("title").toString(), "Audio latency budget");
    EXPECT_TRUE(posted.value("card").toObject().value("body").toString().contains("20 ms"));
    EXPECT_EQ(commandsLike({"call", "cards", "share", "--card", "-", "--call", callId}), 1);

    // The stream died and printed garbage: the watcher noticed, came back, and the call stayed live.
    ASSERT_TRUE(waitFor([&] { return model.people().value(callId).contains("Tomás Oyelaran"); }, 15));
    EXPECT_EQ(model.calls().value("prod"), callId);

    // A burst of 5,000 cards is folded without losing one.
    QByteArray burst;
    for (int n = 0; n < 5000; ++n)
        burst += QStringLiteral(R"({"type":"note","id":"burst-%1","title":"Burst %1","at":%2})")
                     .arg(n)
                     .arg(QDateTime::currentMSecsSinceEpoch())
                     .toUtf8() +
                 '\n';
    appendRaw(logFile, burst);
    ASSERT_TRUE(waitFor([&] { return log.notes().size() == recorded.size() + 5000; }, 10))
        << log.notes().size();

    // The log is truncated mid-call: the notebook starts over from what the file now holds.
    QFile(logFile).resize(0);
    appendRaw(logFile, R"({"type":"note","id":"after-truncate","title":"Still here","at":1})"
                       "\n");
    ASSERT_TRUE(waitFor([&] { return noteIds(log) == QStringList{"after-truncate"}; }, 5))
        << noteIds(log).size();

    // The call ends: call.json goes, the after-call script runs, the notebook hides.
    ASSERT_TRUE(waitFor([&] { return !QFile::exists(root + "/call.json"); }, 30)) << "call.json stayed";
    ASSERT_TRUE(waitFor([&] { return model.calls().isEmpty(); }, 5));
    EXPECT_TRUE(waitFor([] { return !notebookVisible(); }, 5)) << "no live call hides the notebook";
    ASSERT_TRUE(waitFor([&] { return QFile::exists(root + "/after-call.jsonl"); }, 10));
    const QJsonObject after = jsonLines(root + "/after-call.jsonl").last();
    EXPECT_EQ(after.value("env").toString(), "prod");
    EXPECT_EQ(after.value("call").toString(), callId);
    EXPECT_EQ(commandsLike({"capture", "start", "--call", callId}), 1) << "capture starts once";
    EXPECT_EQ(log.pinned(), callId) << "the notebook keeps the ended call";
}

// A private question in live mode, with the microphone and recogniser faked: the hot key records it,
// Pavix mutes and unmutes the user through the simulated CLI, the question reaches asks.ndjson and the
// stand-in kiv-ask, the header shows it in flight, and the stand-in's answer card reaches the notebook.
TEST_F(Road, APrivateQuestionFromTheHotKeyToItsAnswerCard) {
    Environment::set("KIV_ASK_STEP", "1.5");
    FakeMic mic;
    FakeRecognizer recognizer;
    mic.install();
    recognizer.install();
    AppDelegate delegate({"pavix-kiv", "--live", "--host", "prod"});
    PreviewModel& model = delegate.model();
    PrivateAsk& ask = model.privateAsk();
    NotebookLog& log = model.notebookLog();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(waitFor([&] { return model.calls().value("prod") == callId && log.call() == callId; }, 15));
    const QString mic_json = home.file("apps/PavixSim.state/mic.json");

    delegate.hotkeyPressed(HotkeyAction::talk);
    ASSERT_TRUE(waitFor([&] { return ask.phase() == PrivateAsk::Phase::Recording; }, 5));
    ASSERT_TRUE(waitFor([&] { return ask.muted(); }, 10)) << "muted through the simulated CLI";
    EXPECT_EQ(QJsonDocument::fromJson(readFile(mic_json)).object().value("muted"), true);
    const QString question = "when is the release date for the new pricing";
    recognizer.partial("when is the release date");
    ASSERT_TRUE(waitFor([&] { return !ask.transcript().isEmpty(); }));
    delegate.hotkeyPressed(HotkeyAction::send);
    recognizer.final(question);
    ASSERT_TRUE(waitFor([&] { return ask.phase() == PrivateAsk::Phase::Ending; }, 5));
    EXPECT_TRUE(ask.phase().sent);

    const QJsonObject line = jsonLines(root + "/asks.ndjson").last();
    EXPECT_EQ(line.value("text").toString(), question);
    EXPECT_EQ(line.value("call").toString(), callId) << "filed under the notebook's call";
    EXPECT_EQ(line.value("source").toString(), "orb-hold");
    ASSERT_TRUE(waitFor([&] { return commandsLike({"call", "unmute"}) == 1; }, 10));
    EXPECT_TRUE(waitFor(
        [&] { return QJsonDocument::fromJson(readFile(mic_json)).object().value("muted") == false; }));

    ASSERT_TRUE(
        waitFor([&] { return !ask.inFlight().isEmpty() && ask.inFlight()[0].state != "answered"; }, 10))
        << "the question is in flight";
    EXPECT_EQ(ask.inFlight()[0].text, question);
    // The agent's own status line, which the replay keeps writing, comes before it in the header.
    HeaderStatus::Inputs inputs = HeaderStatus::inputs(model);
    inputs.logStatus.reset();
    EXPECT_EQ(HeaderStatus::notebookWork(inputs, QDateTime::currentDateTimeUtc()),
              "Researching: when is the release date for the…");
    ASSERT_TRUE(waitFor(
        [&] {
            const QStringList ids = noteIds(log);
            return std::any_of(ids.begin(), ids.end(),
                               [](const QString& id) { return id.startsWith("ask-"); });
        },
        10))
        << "the answer card arrives";
    EXPECT_TRUE(waitFor([&] { return ask.inFlight().isEmpty(); }, 5))
        << "an answered question leaves the header";
}
