// The debug window on the offscreen platform, in preview mode: each row writes what it says into the
// notebook log (following the "debug" call when none is followed), stages boot phases, sends the test
// private question, docks the notebook, and replays the recorded review call through `kiv replay`.
#include "ui/debug/DebugWindow.h"

#include "core/KivHome.h"
#include "model/AgentWatch.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Bundle.h"
#include "support/QtPrint.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/CardButton.h"
#include "ui/RenderToPng.h"
#include "ui/debug/DebugActions.h"
#include "voice/PrivateAsk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders");

// Gives each test its own model and a window showing it; rows are pressed by title as a user
// would. The files under KivHome::root() are shared between tests, so the calls folder is emptied
// on both sides of each one.
class DebugWindowTest : public testing::Test {
protected:
    DebugWindowTest() {
        Bundle::setMainForTesting(KIV_BUNDLE_DIR);
        // Earlier call files go before the model is made, so that it cannot start out following a
        // call left by another test.
        QDir(KivHome::root() + "/calls").removeRecursively();
        QFile::remove(KivHome::root() + "/call.json");
        model = std::make_unique<PreviewModel>(false);
        debug.show(*model);
    }
    ~DebugWindowTest() override {
        // A replay may still be running, above all when a failed ASSERT ended the test early. It
        // would go on writing into the folder that is removed next, so its end is awaited first.
        waitFor([&] { return !view().actions().replaying(); }, 30);
        QDir(KivHome::root() + "/calls").removeRecursively();
    }

    DebugView& view() { return *debug.view(); }
    NotebookLog& log() { return model->notebookLog(); }
    // Finds the row by the title it has now, and some titles change with state: "Dock" becomes
    // "Pop out" once docked. A title that does not fit the state fails with the list of those
    // present. The ASSERT returns from run() only, so the test carries on after it.
    void run(const QString& title) {
        CardButton* button = view().runButton(title);
        ASSERT_NE(button, nullptr) << title.toStdString() << " in "
                                   << view().titles().join(" | ").toStdString();
        button->click();
    }
    // Reads the notebook file itself, so tests can compare what was written with what log() made
    // of it.
    QList<QJsonObject> records(const QString& call) { return jsonLines(NotebookLog::url(call)); }

    DebugWindow debug;
    std::unique_ptr<PreviewModel> model;
};

TEST_F(DebugWindowTest, TheWindowAndItsRows) {
    QWidget* window = debug.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Pavix Kiv Debug");
    EXPECT_GE(window->width(), 380) << "room for the rows";
    // Order counts as well as wording. These are the titles of the resting state: no replay, no
    // research under way and the notebook not docked.
    EXPECT_EQ(view().titles(), QStringList({"Replay the PR review",
                                            "Show the PR review's end",
                                            "Agent writes a note",
                                            "Agent writes a note with something to do",
                                            "Agent flags a serious issue",
                                            "Agent starts a topic",
                                            "Agent starts researching",
                                            "You read the last note out",
                                            "Dock",
                                            "Starting the agent",
                                            "Finding your call",
                                            "Reading your wiki",
                                            "Joining the call",
                                            "Catching up on the call so far",
                                            "Listening",
                                            "Wrapping up",
                                            "Call captured",
                                            "Error",
                                            "Idle",
                                            "Send a test private ask"}));
    EXPECT_EQ(view().logLine()->text(), "No log yet");
    debug.show(*model);
    EXPECT_EQ(debug.window(), window) << "one window, kept";
    ASSERT_TRUE(RenderToPng::save(*window, renders + "/debug-window.png"));
}

TEST_F(DebugWindowTest, ANoteWithoutACallGoesToTheDebugCallWithAFreshIdEachTime) {
    run("Agent writes a note");
    EXPECT_EQ(readFile(KivHome::root() + "/calls/current"), "debug\n");
    EXPECT_EQ(log().call(), "debug");
    run("Agent writes a note");
    const auto written = records("debug");
    ASSERT_EQ(written.size(), 2);
    const QJsonObject first = written[0];
    EXPECT_EQ(first.value("type").toString(), "note");
    EXPECT_EQ(first.value("title").toString(), "Stripe retries for 72 h, not 24 h");
    EXPECT_EQ(first.value("alert"), QJsonValue(false));
    EXPECT_EQ(first.value("sources"), QJsonArray());
    EXPECT_EQ(first.value("links").toArray().size(), 1);
    EXPECT_EQ(first.value("actions").toArray()[0].toObject().value("type").toString(), "copy");
    // The time counts milliseconds since the epoch; a count of seconds, near 1.7e9, would fail
    // here.
    EXPECT_GT(first.value("at").toDouble(), 1.7e12);
    // A UUID without braces: 32 hex digits and 4 hyphens make 36, where braces would make 38.
    EXPECT_EQ(first.value("id").toString().size(), 36);
    EXPECT_NE(written[1].value("id"), first.value("id")) << "two cards";
    EXPECT_EQ(log().notes().size(), 2);
    EXPECT_TRUE(view().logLine()->text().endsWith("calls/debug/notebook.jsonl"));

    run("Agent writes a note with something to do");
    run("Agent flags a serious issue");
    const auto more = records("debug");
    // Records are appended, so the two plain notes hold places 0 and 1, the note with something to
    // do is 2 and the serious issue is 3.
    EXPECT_EQ(more[2].value("actions").toArray()[0].toObject().value("type").toString(), "do");
    EXPECT_EQ(more[2].value("sources"), QJsonArray({"auth/refresh.ts:41"}));
    EXPECT_EQ(more[3].value("alert"), QJsonValue(true));
    EXPECT_EQ(log().notes().last().alert, true);
}

TEST_F(DebugWindowTest, TopicAndResearchFollowTheNotebook) {
    run("Agent starts a topic");
    // The same row moves on to another topic when pressed again, so the two records carry
    // different titles.
    run("Agent starts a topic");
    auto written = records("debug");
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[0].value("title").toString(), "Reviewing PR #412");
    EXPECT_EQ(written[1].value("title").toString(), "Flaky CI on main");
    EXPECT_FALSE(written[0].contains("id")) << "only notes get ids";

    // One row serves as a switch: its title follows the log's status. Starting writes a record
    // with a text and stopping writes one with an empty text, which clears the status, so two
    // presses leave records 2 and 3 behind the two topics.
    run("Agent starts researching");
    EXPECT_TRUE(log().status().has_value());
    EXPECT_TRUE(view().titles().contains("Agent stops researching"));
    run("Agent stops researching");
    written = records("debug");
    EXPECT_EQ(written[2].value("text").toString(), "Checking whether user count is up since last month");
    EXPECT_EQ(written[3].value("text").toString(), "");
    EXPECT_FALSE(log().status().has_value());
    EXPECT_TRUE(view().titles().contains("Agent starts researching"));
}

TEST_F(DebugWindowTest, ReadingTheLastNoteOutVotesItUp) {
    run("You read the last note out");
    EXPECT_FALSE(QFile::exists(KivHome::root() + "/calls/current")) << "an empty notebook: nothing happens";
    run("Agent writes a note with something to do");
    run("You read the last note out");
    const auto written = records("debug");
    ASSERT_EQ(written.size(), 2);
    // The vote is a record of its own after the note, which stays as written; the log joins the
    // two when it reports the note's vote.
    EXPECT_EQ(written[1].value("type").toString(), "vote");
    EXPECT_EQ(written[1].value("source").toString(), "read_aloud");
    EXPECT_EQ(log().notes().last().vote, true);
}

TEST_F(DebugWindowTest, DockAndPopOut) {
    // Sets a known start, since toggleDock() only turns the present state around. The way back
    // goes through the row, so both the action and its button are covered.
    model->notebook().setDocked(false);
    view().actions().toggleDock();
    EXPECT_TRUE(model->notebook().docked());
    EXPECT_TRUE(view().titles().contains("Pop out"));
    run("Pop out");
    EXPECT_FALSE(model->notebook().docked());
    EXPECT_TRUE(view().titles().contains("Dock"));
}

TEST_F(DebugWindowTest, StagesPhasesInMemoryAndIdleClearsThem) {
    run("Joining the call");
    // The phase is read through the optional on the next lines, so an empty one has to stop the
    // test here.
    ASSERT_TRUE(model->agentWatch().boot().has_value());
    EXPECT_EQ(model->agentWatch().boot()->phase, "connecting");
    EXPECT_TRUE(model->agentWatch().bootIsStaged());
    // A newly staged phase takes the place of the last one, with no need for Idle in between.
    run("Error");
    EXPECT_EQ(model->agentWatch().boot()->detail, "Claude exited before joining the call.");
    run("Wrapping up");
    EXPECT_EQ(model->agentWatch().boot()->detail, "Updating your wiki");
    EXPECT_FALSE(QFile::exists(KivHome::root() + "/status.json")) << "no status file is written";
    run("Idle");
    EXPECT_FALSE(model->agentWatch().boot().has_value());
    EXPECT_FALSE(model->agentWatch().bootIsStaged());
}

TEST_F(DebugWindowTest, TheTestAskIsLoggedAndShownEnding) {
    const QString askLog = KivHome::root() + "/asks.ndjson";
    // The fixture does not clear this log, so the test counts from what is already there and looks
    // at the last line only.
    const int before = int(jsonLines(askLog).size());
    run("Send a test private ask");
    const auto lines = jsonLines(askLog);
    ASSERT_EQ(int(lines.size()), before + 1);
    EXPECT_EQ(lines.last().value("text").toString(), DebugActions::testQuestion());
    EXPECT_EQ(lines.last().value("source").toString(), "debug");
    EXPECT_EQ(lines.last().value("duration_s").toDouble(), 0);
    const PrivateAsk::Phase phase = model->privateAsk().phase();
    // The test question skips listening: by the time the click returns, the phase is already
    // Ending, with the text marked as sent.
    EXPECT_EQ(phase.kind, PrivateAsk::Phase::Ending);
    EXPECT_TRUE(phase.sent);
    EXPECT_EQ(phase.text, DebugActions::testQuestion());
}

TEST(DebugActions, ReplayArguments) {
    EXPECT_EQ(DebugActions::replayArguments("/b/fixtures/pr-review.jsonl", 0),
              QStringList({"replay", "/b/fixtures/pr-review.jsonl", "--speed", "3", "--from", "0"}));
    // The start position comes last and must be plain digits, with no exponent or group
    // separators.
    EXPECT_EQ(DebugActions::replayArguments("f", 100000).last(), "100000");
}

TEST_F(DebugWindowTest, TheReplayPlaysTheRecordedCallIntoTheNotebook) {
    run("Show the PR review's end");
    EXPECT_TRUE(view().actions().replaying());
    // The three escaped bytes are the UTF-8 form of the ellipsis. While a replay runs, the row
    // bears this title, which is how the next line can press it again.
    EXPECT_TRUE(view().titles().contains(QString::fromUtf8("Replaying the PR review\xe2\x80\xa6")));
    run(QString::fromUtf8("Replaying the PR review\xe2\x80\xa6")); // ignored while one runs
    ASSERT_TRUE(waitFor([&] { return !view().actions().replaying(); }, 20));
    EXPECT_TRUE(view().titles().contains("Replay the PR review"));
    // The end of the replay and the log's reading of its last records are separate events, so the
    // notes get a wait of their own. Checking at once could find fewer than five.
    ASSERT_TRUE(waitFor([&] { return log().notes().size() == 5; }, 5)) << log().notes().size();
    EXPECT_EQ(log().call(), "debug");
    EXPECT_EQ(log().title(), "Review: capture pipeline rewrite");
    EXPECT_EQ(log().notes().first().title, "The PR touches three pipelines");
    // Starting near the end still writes the earlier records too, so the count is the full 14. Had
    // the second press started another replay, its records would have come on top, up to 28.
    EXPECT_EQ(records("debug").size(), 14) << "one replay: every record of the fixture once";
}

} // namespace
