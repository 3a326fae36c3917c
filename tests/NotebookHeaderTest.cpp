/*
 * Drives a real NotebookHeader over a PreviewModel and checks what the widget shows and what its
 * buttons and menu cause. A test usually changes the model's state through files under the home
 * folder or calls on the model, has the matching part polled, and then reads texts, colours and
 * geometry off the header. The command line tool, microphone and recognizer are fakes, so a spoken
 * question can run from opening to discard. Files, defaults and the shared opener outlive a single
 * test, so the fixture clears them around each one.
 */
#include "ui/notebook/NotebookHeader.h"

#include "core/KivHome.h"
#include "model/AgentWatch.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Opener.h"
#include "support/FakeVoice.h"
#include "support/Fakes.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/DesktopWindow.h"
#include "ui/RenderToPng.h"
#include "ui/notebook/IconButton.h"
#include "ui/notebook/PaperText.h"
#include "ui/notebook/Popover.h"
#include "ui/notebook/RecapPeek.h"
#include "ui/notebook/TranscriptPeek.h"
#include "ui/paper/Paper.h"
#include "ui/paper/Surface.h"
#include "ui/paper/WorkingDots.h"
#include "voice/PrivateAsk.h"
#include "voice/Recap.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonDocument>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Stands in for the desktop: nothing is opened, success is reported, and the URLs are kept in call
// order so that a test can compare the whole list.
class RecordingOpener : public Opener {
public:
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// A separator becomes a dash in the list, so an expected list pins the grouping of the menu as
// well as the order of its items.
QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

// Matches the whole text, ellipsis included, and gives null when no action has it. The tests use
// the result unchecked, so a text passed here has to be one the menu shows.
QAction* item(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

class NotebookHeaderTest : public testing::Test {
protected:
    void SetUp() override {
        // Leftovers of an earlier test go before the model is built, so that it starts with no
        // followed call, no agent and the window setting at its default.
        root = KivHome::root();
        QDir(root + "/calls").removeRecursively();
        QFile::remove(root + "/agent.json");
        Defaults::standard().remove("notebookAlwaysOnTop");
        // A bundle whose Info.plist says why it listens, and which ships no scripts.
        const QString bundle = TempHome::processHome() + "/Kiv.app";
        QDir().mkpath(bundle + "/Contents");
        QFile plist(bundle + "/Contents/Info.plist");
        // A fatal failure in SetUp makes gtest skip the test body, yet TearDown still runs;
        // resetting the empty pointers there is harmless.
        ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
        plist.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>org.pavix.kiv</string>
<key>NSMicrophoneUsageDescription</key><string>Listens to your questions.</string>
<key>NSSpeechRecognitionUsageDescription</key><string>Recognises your questions.</string>
</dict></plist>
)");
        plist.close();
        Bundle::setMainForTesting(bundle);
        mic.install();
        recognizer.install();
        model = std::make_unique<PreviewModel>(false);
        header = std::make_unique<NotebookHeader>(*model, model->notebook());
        header->resize(420, 80);
        header->show();
    }
    void TearDown() override {
        // The header was given the model and its notebook, so it has to go while both still exist.
        // The members are declared in the order that gives the same sequence on plain destruction.
        header.reset();
        model.reset();
        QDir(root + "/calls").removeRecursively();
        QFile::remove(root + "/agent.json");
        // Only some tests create these folders. A fake CLI left in place would let the next test
        // mute Pavix, and AskProblemShowsInTheAlertColourOnUpToFourLines depends on there being
        // none.
        QDir(root + "/asks").removeRecursively();
        QDir(root + "/pavix").removeRecursively();
        Defaults::standard().remove("notebookAlwaysOnTop");
        Defaults::standard().remove("notebookDocked");
        // A test may have shared an opener that lived in its own body and is destroyed by now, so
        // the pointer must not stay registered.
        Opener::setShared(nullptr);
    }
    // Replaces the whole log of call c1 rather than adding to it, because WriteOnly truncates.
    // Polling at the end means the records are folded when this returns; the header is left for
    // the caller to refresh.
    void writeLog(const QByteArray& lines) {
        QDir().mkpath(root + "/calls/c1");
        // This file names the call to follow, so the poll below finds c1 without a pin.
        QFile current(root + "/calls/current");
        ASSERT_TRUE(current.open(QIODevice::WriteOnly));
        current.write("c1\n");
        current.close();
        QFile log(root + "/calls/c1/notebook.jsonl");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(lines);
        log.close();
        model->notebookLog().poll();
    }
    // A Pavix CLI where the companion links it, named by the agent's build, that mutes the user.
    FakeCli pavixThatMutes() {
        QFile agent(root + "/agent.json");
        agent.open(QIODevice::WriteOnly);
        agent.write(R"({"env":"prod"})");
        agent.close();
        FakeCli cli = FakeCli::installAt(root + "/pavix/pavix");
        // The call starts unmuted, so there is something to mute and, after the question,
        // something to undo.
        cli.setAnswer({"state"}, R"({"call":{"id":"c1","muted":false}})");
        cli.setAnswer({"call", "mute"}, "muted\n");
        cli.setAnswer({"call", "unmute"}, "unmuted\n");
        return cli;
    }

    // The agent reports what it is doing now: the header's work line.
    void agentWorks(const QString& text) {
        writeLog(QStringLiteral(R"({"type":"status","text":"%1","at":%2}
)")
                     .arg(text)
                     .arg(QDateTime::currentMSecsSinceEpoch())
                     .toUtf8());
        header->refresh();
    }
    QString root;
    FakeMic mic;
    FakeRecognizer recognizer;
    std::unique_ptr<PreviewModel> model;
    std::unique_ptr<NotebookHeader> header;
};

// The baseline for the other tests: with no call, no question and no agent, the status keeps to
// one line, the dots rest and the discard button is away.
TEST_F(NotebookHeaderTest, IdlePreviewShowsTheTitleInInkAndTheRecapButton) {
    EXPECT_EQ(header->title(), "NO CALL");
    EXPECT_EQ(header->titleText()->color(), Paper::ink) << "preview mode is live";
    EXPECT_EQ(header->statusText()->text(), "Not in a call");
    EXPECT_EQ(header->statusText()->maxLines(), 1);
    EXPECT_FALSE(header->dots()->active());

    EXPECT_EQ(header->transcriptButton()->symbol(), "text.bubble");
    EXPECT_EQ(header->transcriptButton()->toolTip(), "What was said in the last 5 minutes");
    EXPECT_EQ(header->askButton()->symbol(), "mic");
    EXPECT_EQ(header->askButton()->color(), Paper::faint);
    EXPECT_EQ(header->askButton()->accessibleName(),
              "Ask Kiv: mutes Pavix and listens to you (Ctrl+Alt+Return)");
    // isHidden() looks at the button's own flag, so the answer does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(header->discardButton()->isHidden());
    EXPECT_FALSE(header->recapButton()->isHidden());
    EXPECT_EQ(header->recapButton()->text(), "60s");
    EXPECT_EQ(header->recapButton()->toolTip(), "The gist of the last 60 seconds");
    EXPECT_EQ(header->menuButton()->toolTip(), "More");
    EXPECT_EQ(header->dockButton()->symbol(), "sidebar.right");
    EXPECT_EQ(header->dockButton()->size(), QSize(26, 24));
    EXPECT_EQ(header->recapButton()->size(), QSize(30, 24));
}

// A call's title is shown in capitals until its people are known; then their first names replace
// it, so Ann Lee and Bob Stone give "CALL WITH ANN AND BOB".
TEST_F(NotebookHeaderTest, TitleFollowsTheLogAndItsPeople) {
    writeLog(R"({"type":"call","title":"Weekly sync","at":1}
)");
    header->refresh();
    EXPECT_EQ(header->title(), "WEEKLY SYNC");
    // No refresh follows on purpose: the header has to hear of the new people by itself.
    model->setPeople("c1", {"Ann Lee", "Bob Stone"});
    EXPECT_EQ(header->title(), "CALL WITH ANN AND BOB") << "a change of people renders at once";
}

TEST_F(NotebookHeaderTest, AskProblemShowsInTheAlertColourOnUpToFourLines) {
    header->askButton()->click(); // no Pavix CLI to mute with
    ASSERT_TRUE(waitFor([&] { return model->privateAsk().problem().has_value(); }));
    const auto problem = model->privateAsk().problem();
    EXPECT_EQ(problem, "Couldn't mute Pavix — the call can hear you.");
    header->discardButton()->click(); // the problem outlasts the question
    ASSERT_TRUE(waitFor([&] { return model->privateAsk().phase() == PrivateAsk::Phase::Ending; }, 5));
    EXPECT_EQ(header->statusText()->text(), *problem);
    EXPECT_EQ(header->statusText()->color(), Paper::alert);
    EXPECT_EQ(header->statusText()->maxLines(), 4);
    // A problem is cut at its end, because its beginning says what went wrong. The live transcript
    // is cut at the other side.
    EXPECT_EQ(header->statusText()->elide(), Qt::ElideRight);
}

// Follows one question through opening, recording and ending. Each phase changes the symbol,
// colour and accessible name of the same ask button, which first opens the microphone and then
// sends.
TEST_F(NotebookHeaderTest, ARecordedQuestionShowsItsControlsAndItsWordsAsTheyCome) {
    FakeCli pavix = pavixThatMutes();
    header->askButton()->click();
    // Nothing waits between the click and these checks, so they see the short opening phase before
    // the recording begins.
    EXPECT_EQ(header->statusText()->text(), "Opening the microphone…");
    EXPECT_EQ(header->askButton()->symbol(), "mic.fill");
    EXPECT_EQ(header->askButton()->color(), Paper::accent);
    EXPECT_EQ(header->askButton()->accessibleName(), "Opening the microphone…");

    ASSERT_TRUE(waitFor([&] { return model->privateAsk().phase() == PrivateAsk::Phase::Recording; }));
    // Recording and muting are waited for separately, since one can be reached before the other;
    // the status line promises that Pavix is muted only once both hold.
    ASSERT_TRUE(waitFor([&] { return model->privateAsk().muted(); })) << "muted through the agent's build";
    EXPECT_EQ(header->askButton()->color(), Paper::alert);
    EXPECT_EQ(header->askButton()->accessibleName(), "Send your question (Return)");
    EXPECT_FALSE(header->discardButton()->isHidden());
    EXPECT_TRUE(header->recapButton()->isHidden());
    EXPECT_EQ(header->statusText()->text(), "Go ahead. Pavix is muted; nobody on the call hears this.");
    EXPECT_TRUE(header->dots()->active());

    // Feeds a partial result as a recognizer would while the user is still speaking, so the words
    // must appear before the question is finished.
    recognizer.partial("when does the new pricing go live for enterprise customers in europe");
    ASSERT_TRUE(waitFor([&] { return !model->privateAsk().transcript().isEmpty(); }));
    EXPECT_EQ(header->statusText()->text(),
              "when does the new pricing go live for enterprise customers in europe")
        << "the words show at once";
    EXPECT_EQ(header->statusText()->elide(), Qt::ElideLeft) << "the newest words stay in view";
    EXPECT_EQ(header->statusText()->color(), Paper::faint);

    header->discardButton()->click();
    ASSERT_TRUE(waitFor([&] { return model->privateAsk().phase() == PrivateAsk::Phase::Ending; }, 5));
    EXPECT_TRUE(header->discardButton()->isHidden());
    EXPECT_EQ(header->askButton()->symbol(), "mic");
    // The phase may already be Ending while the command line tool has yet to run, so the test
    // waits for the third call before it looks at the last one.
    ASSERT_TRUE(pavix.waitForCalls(3)) << "unmuted after the discard";
    EXPECT_EQ(pavix.calls().last(), (QStringList{"call", "unmute"}));
    // A file that does not exist and one that is empty both mean that the discarded question was
    // not handed on.
    EXPECT_FALSE(QFile::exists(root + "/asks.ndjson") && !readFile(root + "/asks.ndjson").isEmpty());
}

TEST_F(NotebookHeaderTest, AQuestionInFlightShowsItsFirstWords) {
    // The ask's start is given in seconds with a fraction, unlike the notebook's records, which
    // count milliseconds.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    QDir().mkpath(root + "/asks/q1");
    QFile status(root + "/asks/q1/status.json");
    ASSERT_TRUE(status.open(QIODevice::WriteOnly));
    // Fixed notation with three decimals keeps the time exact to the millisecond, in the form
    // 1767225600.123. Taking five off makes it a question that has been running for five seconds.
    status.write(
        QStringLiteral(
            R"({"state":"running","started_at":%1,"text":"Could you check when the new pricing goes live?"})")
            .arg(now - 5, 0, 'f', 3)
            .toUtf8());
    status.close();
    model->privateAsk().pollAsks();
    // The line breaks off at a whole word: 36 characters of the question are kept, up to
    // "pricing", then comes the ellipsis. The word in front comes from the running state.
    EXPECT_EQ(header->statusText()->text(), "Researching: Could you check when the new pricing…");
    EXPECT_TRUE(header->dots()->active());
}

// The dots rest in the idle preview, so a status record alone is what sets them going here.
TEST_F(NotebookHeaderTest, StatusLineWorkPulsesTheDots) {
    agentWorks("Reading the pull request");
    EXPECT_EQ(header->statusText()->text(), "Reading the pull request");
    EXPECT_TRUE(header->dots()->active());
}

TEST_F(NotebookHeaderTest, ANewStatusLineFadesInWhileTheOldOneFadesOut) {
    // Taken before the change to compare with the leaving line. It must hold some text, or the
    // check on the fading copy would prove nothing.
    const QString before = header->statusText()->text();
    ASSERT_FALSE(before.isEmpty());
    agentWorks("Reading the pull request");
    const PaperText* leaving = header->leavingText();
    EXPECT_EQ(header->statusText()->text(), "Reading the pull request");
    EXPECT_FALSE(leaving->isHidden()) << "the old line is still there, fading out";
    EXPECT_EQ(leaving->text(), before);
    EXPECT_EQ(leaving->geometry(), header->statusText()->geometry()) << "in the same place";
    // 220 ms is about half of the 450 ms fade, so both lines should be partly transparent. The
    // bounds of 0.05 and 0.95 leave ample room for a late timer.
    QTest::qWait(220);
    EXPECT_GT(leaving->color().alphaF(), 0.05);
    EXPECT_LT(leaving->color().alphaF(), 0.95);
    EXPECT_GT(header->statusText()->color().alphaF(), 0.05);
    EXPECT_LT(header->statusText()->color().alphaF(), 0.95);
    // Together with the first wait this makes 570 ms, past the 450 ms of the fade, so the new line
    // must be back at its full colour.
    QTest::qWait(350);
    EXPECT_TRUE(leaving->isHidden()) << "gone after 0.45 s";
    EXPECT_EQ(header->statusText()->color(), Paper::faint);
}

// Counts the paint events each widget gets while it is installed.
class PaintCount : public QObject {
public:
    // A filter on the application sees the events of the widgets without each being registered,
    // which also covers those created later.
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++painted[watched];
        // Returning false lets the event go on to its widget; true would swallow it and stop the
        // very painting being counted.
        return false;
    }
    int total() const {
        int sum = 0;
        for (int count : painted)
            sum += count;
        return sum;
    }
    // The keys serve only for looking up a count. A widget that was not painted has no entry, and
    // value() gives 0 for it.
    QHash<QObject*, int> painted;
};

// The once-a-second refresh evaluates everything again; what did not change is not painted again, since
// every repaint of a text repaints the paper under it.
TEST_F(NotebookHeaderTest, ARefreshRepaintsOnlyWhatChanged) {
    agentWorks("Reading the pull request");
    QTest::qWait(600); // the new line's fade is over
    {
        PaintCount paints;
        header->refresh();
        header->refresh();
        // Calls to update() only queue a repaint. Without this turn of the event loop the count
        // would be zero even if the refresh had asked for one.
        QCoreApplication::processEvents();
        EXPECT_EQ(paints.total(), 0) << "nothing changed, nothing painted";
    }
    PaintCount paints;
    // Appends through the log instead of calling writeLog(), which would replace the file and have
    // it folded again from its start.
    model->notebookLog().append(QJsonObject{{"type", "status"}, {"text", "Checking the tests"}},
                                QDateTime::currentDateTimeUtc());
    header->refresh();
    QTest::qWait(600);
    EXPECT_EQ(header->statusText()->text(), "Checking the tests");
    // The cast only matches the key type of the hash; nothing is changed through the pointer.
    EXPECT_GT(paints.painted.value(const_cast<PaperText*>(header->statusText())), 0);
    EXPECT_EQ(paints.painted.value(const_cast<PaperText*>(header->titleText())), 0) << "the title stayed";
    for (IconButton* button : {header->transcriptButton(), header->askButton(), header->menuButton()})
        EXPECT_EQ(paints.painted.value(button), 0) << button->toolTip().toStdString();
}

TEST_F(NotebookHeaderTest, TheControlsStandOnTheTitlesBaseline) {
    // The next test's SetUp puts the small test bundle back, so this needs no undoing here.
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    header->refresh();
    // Both baselines are brought into the header's coordinates: the widget's top plus the baseline
    // inside it. A text at 10 with its baseline at 15 would need a button at 6 to have its own at
    // 19, give or take half a pixel.
    const qreal title = header->titleText()->mapTo(header.get(), QPoint(0, 0)).y() +
                        header->titleText()->firstBaseline(header->titleText()->height());
    for (IconButton* button : {header->transcriptButton(), header->askButton(), header->recapButton(),
                               header->menuButton(), header->dockButton()}) {
        ASSERT_FALSE(button->isHidden());
        const qreal base = button->mapTo(header.get(), QPoint(0, 0)).y() + button->baseline();
        EXPECT_NEAR(base, title, 0.5) << button->toolTip().toStdString();
    }
    EXPECT_GT(header->dockButton()->y(), header->titleText()->y()) << "not centred: lower, on the baseline";
    // QRect::right() is the last pixel inside the rectangle, hence the extra one: a header 420
    // wide with an inset of 8 puts it at 411.
    EXPECT_EQ(header->dockButton()->geometry().right(), header->width() - 8 - 1)
        << "flush with the trailing inset";
    // The measuring is done, so the width may change now for the picture.
    header->resize(800, header->height());
    Surface paper;
    paper.resize(header->size());
    header->setParent(&paper);
    // Giving a widget a new parent hides it, so it has to be shown again before the picture is
    // drawn.
    header->show();
    RenderToPng::save(paper, QStringLiteral(KIV_BUILD_DIR "/renders/header@4x.png"), 4);
    // A parent deletes its children, and the header belongs to the fixture's pointer. It must
    // leave the local surface before that is destroyed, or it would be deleted twice.
    header->setParent(nullptr);
}

TEST_F(NotebookHeaderTest, MenuWithoutAnAgent) {
    QMenu* menu = header->menu();
    // No agent file was written, so the agent's section and its separator are absent. "Clear All
    // Notes" stands at index 3, which other tests count from.
    EXPECT_EQ(menuTexts(menu),
              (QStringList{"Open Wiki Folder", "Transcript", "Always on Top", "Clear All Notes", "—",
                           "Settings…", "Set up Pavix Kiv…", "Debug Window", "—", "Quit Pavix Kiv"}));
    EXPECT_FALSE(item(menu, "Clear All Notes")->isEnabled()) << "an empty notebook";
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->shortcut().isEmpty());
}

TEST_F(NotebookHeaderTest, MenuIsLightWhateverTheDesktop) {
    QMenu* menu = header->menu();
    EXPECT_EQ(menu->palette().color(QPalette::Window), DesktopWindow::lightPalette().color(QPalette::Window));
    EXPECT_EQ(menu->palette().color(QPalette::Disabled, QPalette::Text),
              DesktopWindow::lightPalette().color(QPalette::Disabled, QPalette::Text));
    // As it opens in the app, whose own appearance is dark: "Clear All Notes" disabled in an empty
    // notebook, "Always on Top" unchecked, then checked.
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 38, 46));
    dark.setColor(QPalette::WindowText, QColor(236, 234, 240));
    QApplication::setPalette(dark);
    for (bool onTop : {false, true}) {
        model->notebook().setAlwaysOnTop(onTop);
        // Asked for again after the setting changed, so that the picture carries the matching
        // check mark.
        menu = header->menu();
        menu->setActiveAction(item(menu, "Transcript"));
        // The menu is never popped up, so nothing else gives it the size its items need.
        menu->resize(menu->sizeHint());
        ASSERT_TRUE(RenderToPng::save(
            *menu,
            QStringLiteral(KIV_BUILD_DIR "/renders/menus/header-menu%1@2x.png").arg(onTop ? "-on-top" : ""),
            2));
    }
    QApplication::setPalette(before);
}

TEST_F(NotebookHeaderTest, MenuWithAnAgentIdentity) {
    // Writes the agent's identity and polls at once. The process id fills both fields, so 42 would
    // give "agent-42" with pid 42.
    auto agent = [&](qint64 pid) {
        QFile file(root + "/agent.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"id":"agent-%1","pid":%1})").arg(pid).toUtf8());
        file.close();
        model->agentWatch().pollAgent();
    };
    agent(999999999); // no such process
    QStringList texts = menuTexts(header->menu());
    // Four entries from index 3 on: the item before the agent's section, the separator that opens
    // it, its only item, and the separator that closes it.
    EXPECT_EQ(texts.mid(3, 4), (QStringList{"Clear All Notes", "—", "Resume Agent in Terminal", "—"}));
    EXPECT_FALSE(texts.contains("Stop Agent"));
    // The test's own process is certain to be running, which brings the entries for a live agent.
    agent(QCoreApplication::applicationPid());
    ASSERT_TRUE(model->agentWatch().running());
    texts = menuTexts(header->menu());
    EXPECT_EQ(texts.mid(3, 5),
              (QStringList{"Clear All Notes", "—", "Open Agent in Terminal", "Stop Agent", "—"}));
}

TEST_F(NotebookHeaderTest, ClearAllNotesWritesAClearRecord) {
    writeLog(R"({"type":"topic","title":"Only a topic","at":1}
)");
    QMenu* menu = header->menu();
    ASSERT_TRUE(item(menu, "Clear All Notes")->isEnabled()) << "topics alone keep it enabled";
    item(menu, "Clear All Notes")->trigger();
    EXPECT_TRUE(model->notebookLog().entries().isEmpty());
    // Clearing empties what is shown but appends to the file, so the record to look at is the last
    // line.
    const QList<QByteArray> lines = readFile(root + "/calls/c1/notebook.jsonl").trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(last.value("type").toString(), "clear");
    // QJsonObject keeps its keys sorted, so this list also shows that the record carries nothing
    // else.
    EXPECT_EQ(last.keys(), (QStringList{"at", "type"}));
    EXPECT_FALSE(header->menu()->actions().at(3)->isEnabled());
}

TEST_F(NotebookHeaderTest, MenuItemsReachTheirOwners) {
    QStringList shown;
    model->windows().showSettings = [&] { shown << "settings"; };
    // The menu names no step, so the empty fallback leaves plain "setup" in the list.
    model->windows().showSetup = [&](const std::optional<QString>& step) {
        shown << "setup" + step.value_or("");
    };
    model->windows().showDebug = [&] { shown << "debug"; };
    model->windows().showTranscript = [&](bool summary) { shown << (summary ? "summary" : "transcript"); };
    for (const char* text : {"Transcript", "Settings…", "Set up Pavix Kiv…", "Debug Window"})
        item(header->menu(), text)->trigger();
    EXPECT_EQ(shown, (QStringList{"transcript", "settings", "setup", "debug"}));

    QAction* onTop = item(header->menu(), "Always on Top");
    EXPECT_FALSE(onTop->isChecked());
    onTop->trigger();
    EXPECT_TRUE(model->notebook().alwaysOnTop());
    // The menu is asked for again before each check, so that the mark reflects the setting after
    // the trigger rather than an earlier state.
    EXPECT_TRUE(item(header->menu(), "Always on Top")->isChecked());
    item(header->menu(), "Always on Top")->trigger();
    EXPECT_FALSE(model->notebook().alwaysOnTop());
}

TEST_F(NotebookHeaderTest, OpenWikiFolderOnlyWhenItExists) {
    RecordingOpener opener;
    Opener::setShared(&opener);
    const QString wiki = WikiHome::root();
    // Starts with no folder at all, whatever ran before, so that the silent case is tested first.
    QDir(wiki).removeRecursively();
    item(header->menu(), "Open Wiki Folder")->trigger();
    EXPECT_TRUE(opener.opened.isEmpty()) << "nothing opens, nothing is reported";
    QDir().mkpath(wiki);
    item(header->menu(), "Open Wiki Folder")->trigger();
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl::fromLocalFile(wiki)}));
    QDir(wiki).removeRecursively();
}

TEST_F(NotebookHeaderTest, DockButtonDocks) {
    // Docking is also kept in the defaults, which is why TearDown removes that key as well.
    header->dockButton()->click();
    EXPECT_TRUE(model->notebook().docked());
}

TEST_F(NotebookHeaderTest, TranscriptButtonTogglesItsPopover) {
    header->transcriptButton()->click();
    ASSERT_TRUE(header->peeking());
    Popover* popover = header->transcriptPopover();
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(dynamic_cast<TranscriptPeek*>(popover->content()));
    EXPECT_EQ(header->transcriptButton()->color(), Paper::accent);
    header->transcriptButton()->click();
    EXPECT_FALSE(header->peeking());
    EXPECT_EQ(header->transcriptButton()->color(), Paper::faint);
    // Closed from outside (a click elsewhere), the flag goes back too.
    header->setPeeking(true);
    header->transcriptPopover()->close();
    EXPECT_FALSE(header->peeking());
}

TEST_F(NotebookHeaderTest, RecapPopoverSaysHonestlyWhatItHas) {
    header->recapButton()->click();
    ASSERT_TRUE(header->recapping());
    auto* peek = dynamic_cast<RecapPeek*>(header->recapPopover()->content());
    ASSERT_TRUE(peek);
    EXPECT_EQ(header->recapButton()->color(), Paper::accent);
    // No followed call: the working line stays and nothing runs.
    EXPECT_EQ(peek->workingText(), "Catching up on the last 60 seconds");
    EXPECT_TRUE(peek->shownSummary().isEmpty());
    EXPECT_EQ(peek->width(), 320);
    header->setRecapping(false);

    // Following a call, opening asks for a recap at once; a failure with no recap shows in its place.
    model->recap().callChanged("prod", "c1");
    header->setRecapping(true);
    // The content is fetched again after reopening, because the pointer from the first opening
    // need not be what the popover holds now.
    peek = dynamic_cast<RecapPeek*>(header->recapPopover()->content());
    ASSERT_TRUE(model->recap().problem());
    EXPECT_EQ(peek->shownProblem(), *model->recap().problem());
    EXPECT_TRUE(peek->workingText().isEmpty()) << "no working line once a problem is in";
    EXPECT_TRUE(peek->shownSummary().isEmpty()) << "never a made-up summary";
}

} // namespace
