// A call's speech in live mode against the simulated Pavix build: its lines reach the recent lines, a
// card read out on the call gets its up vote, a shared application becomes an "app" record, and the recap
// stand-in answers with what was said in the last minute.
#include "app/App.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Bundle.h"
#include "platform/Environment.h"
#include "support/Fakes.h"
#include "support/SimulatedPavix.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/transcript/ScriptTurn.h"
#include "ui/transcript/TranscriptView.h"
#include "ui/transcript/TranscriptWindow.h"
#include "voice/CallTranscript.h"
#include "voice/Recap.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

const QString callId = QStringLiteral("8e2f4c1a-5b6d-4e7f-9a0b-1c2d3e4f5a6b");

QByteArray scenario() {
    QJsonArray timeline;
    auto step = [&](double at, const QString& event, QJsonObject more = {}) {
        more.insert("at", at);
        more.insert("event", event);
        timeline.append(more);
    };
    step(1, "ring", {{"call", callId}, {"title", "Latency review"}});
    step(1.5, "connect");
    step(2, "join", {{"name", "Priya Natarajan"}, {"id", 17}});
    step(6, "share_app", {{"id", "org.example.editor"}, {"name", "Code Editor"}});
    step(7, "say", {{"speaker", "Priya Natarajan"}, {"text", "Let's look at the audio path first."}});
    step(8, "say",
         {{"speaker", "Sam Rivera"},
          {"text", "Kiv says the audio latency budget grows to twenty milliseconds."}});
    step(9, "share_app", {{"id", "org.pavix.app"}, {"name", "Pavix"}});
    step(600, "end");
    QJsonObject user{{"id", 4242}, {"full_name", "Sam Rivera"}, {"short_name", "Sam"}};
    return QJsonDocument(QJsonObject{{"user", user}, {"timeline", timeline}}).toJson();
}

class SpeechRoad : public testing::Test {
protected:
    void SetUp() override {
        root = Environment::value("KIV_HOME");
        Bundle::setMainForTesting(KIV_BUNDLE_DIR);
        // Claude Code is there, so the agent's state can be "listening" (its absence is a failure).
        FakeCli::claude(home);
        Environment::set("PATH", home.file("bin") + ':' + Environment::value("PATH"));
        Environment::set("KIV_HOST", "prod");
        Environment::set("KIV_AGENT_STEP", "0.2");
        const QString failed = SimulatedPavix::install(home, root, scenario());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
    }

    void TearDown() override { SimulatedPavix::stopAgent(root); }

    TempHome home;
    QString root;
};

} // namespace

TEST_F(SpeechRoad, LinesVotesAppsAndTheRecapOfASimulatedCall) {
    AppDelegate delegate({"pavix-kiv", "--live", "--host", "prod"});
    PreviewModel& model = delegate.model();
    NotebookLog& log = model.notebookLog();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(waitFor([&] { return model.calls().value("prod") == callId; }, 15));
    ASSERT_TRUE(waitFor([&] { return log.call() == callId; }, 5));

    // The agent side writes a card before anyone reads it out.
    log.append(QJsonObject{{"type", "note"},
                           {"id", "latency"},
                           {"title", "Audio latency budget grows to twenty milliseconds"},
                           {"body", "The new session buffers 20 ms before encoding."}},
               QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(log.note("latency"));

    ASSERT_TRUE(waitFor([&] { return model.peek().size() == 2; }, 20)) << model.peek().size();
    EXPECT_EQ(model.peek().at(0).speaker, "Priya Natarajan");
    EXPECT_EQ(model.peek().at(1).text, "Kiv says the audio latency budget grows to twenty milliseconds.");
    EXPECT_LT(model.peek().at(0).at, model.peek().at(1).at);

    ASSERT_TRUE(waitFor([&] { return log.note("latency")->vote == true; }, 5));
    EXPECT_EQ(log.note("latency")->voteSource, "read_aloud");
    const QByteArray written = readFile(NotebookLog::url(callId));
    EXPECT_TRUE(written.contains(R"("note":"latency","source":"read_aloud","type":"vote","vote":"up")"));

    // The editor is recorded once; Pavix sharing its own window is not.
    ASSERT_TRUE(waitFor([&] { return !log.apps().isEmpty(); }, 5));
    QTest::qWait(1500);
    QList<QJsonObject> apps;
    for (const QJsonObject& record : jsonLines(NotebookLog::url(callId)))
        if (record.value("type") == "app") apps << record;
    ASSERT_EQ(apps.size(), 1);
    EXPECT_EQ(apps[0].value("app").toString(), "org.example.editor");
    EXPECT_EQ(apps[0].value("name").toString(), "Code Editor");
    EXPECT_GT(apps[0].value("capture").toInt(), 0);
    EXPECT_EQ(log.apps().size(), 1);

    // The recap follows the call and shows what was said in its last minute.
    Recap& recap = model.recap();
    EXPECT_EQ(recap.source(), Recap::Source("prod", callId));
    ASSERT_TRUE(waitFor([&] { return recap.summary() && recap.summary()->body.contains("twenty"); }, 40))
        << (recap.summary() ? recap.summary()->body.toStdString()
                            : recap.problem().value_or("").toStdString());
    EXPECT_TRUE(recap.summary()->body.contains("- **Priya Natarajan:** Let's look at the audio path first."));
    EXPECT_EQ(recap.problem(), std::nullopt);

    // The notebook menu's "Transcript": the whole call as a script, a face from the wiki, and its title.
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::darkCyan);
    QDir().mkpath(root + "/wiki/people/avatars");
    ASSERT_TRUE(picture.save(root + "/wiki/people/avatars/priya-natarajan_17.png"));
    model.showTranscript(false);
    TranscriptWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<TranscriptWindow*>(widget)) window = found;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    TranscriptView& view = *window->view();
    ASSERT_TRUE(waitFor([&] { return view.turns().size() == 2 && view.titleText() == "Latency review"; }, 20))
        << view.titleText().toStdString() << " " << view.statusText().toStdString();
    EXPECT_EQ(view.turns()[0]->labelText(), "PRIYA");
    EXPECT_EQ(view.turns()[0]->avatar()->subject().avatarPath,
              root + "/wiki/people/avatars/priya-natarajan_17.png");
    EXPECT_EQ(view.turns()[1]->avatar()->subject().pageId, "speaker/4242");
    EXPECT_TRUE(view.kickerText().startsWith("LIVE CALL · started ")) << view.kickerText().toStdString();
    EXPECT_EQ(view.namesText(), "Sam Rivera, with Priya");
    EXPECT_TRUE(model.transcript().refreshing());
    window->close();
    EXPECT_FALSE(model.transcript().refreshing());
}
