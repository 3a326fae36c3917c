#include "ui/notebook/NotebookHeader.h"

#include "core/KivHome.h"
#include "model/AgentWatch.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Defaults.h"
#include "platform/Opener.h"
#include "support/TempHome.h"
#include "ui/notebook/IconButton.h"
#include "ui/notebook/PaperText.h"
#include "ui/notebook/Popover.h"
#include "ui/notebook/RecapPeek.h"
#include "ui/notebook/TranscriptPeek.h"
#include "ui/paper/Paper.h"
#include "ui/paper/WorkingDots.h"
#include "voice/PrivateAsk.h"
#include "voice/Recap.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RecordingOpener : public Opener {
public:
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

QStringList menuTexts(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    return texts;
}

QAction* item(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

class NotebookHeaderTest : public testing::Test {
protected:
    void SetUp() override {
        root = KivHome::root();
        QDir(root + "/calls").removeRecursively();
        QFile::remove(root + "/agent.json");
        Defaults::standard().remove("notebookAlwaysOnTop");
        model = std::make_unique<PreviewModel>(false);
        header = std::make_unique<NotebookHeader>(*model, model->notebook());
        header->resize(420, 80);
        header->show();
    }
    void TearDown() override {
        header.reset();
        model.reset();
        QDir(root + "/calls").removeRecursively();
        QFile::remove(root + "/agent.json");
        Defaults::standard().remove("notebookAlwaysOnTop");
        Defaults::standard().remove("notebookDocked");
        Opener::setShared(nullptr);
    }
    void writeLog(const QByteArray& lines) {
        QDir().mkpath(root + "/calls/c1");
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
    QString root;
    std::unique_ptr<PreviewModel> model;
    std::unique_ptr<NotebookHeader> header;
};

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
    EXPECT_TRUE(header->discardButton()->isHidden());
    EXPECT_FALSE(header->recapButton()->isHidden());
    EXPECT_EQ(header->recapButton()->text(), "60s");
    EXPECT_EQ(header->recapButton()->toolTip(), "The gist of the last 60 seconds");
    EXPECT_EQ(header->menuButton()->toolTip(), "More");
    EXPECT_EQ(header->dockButton()->symbol(), "sidebar.right");
    EXPECT_EQ(header->dockButton()->size(), QSize(26, 24));
    EXPECT_EQ(header->recapButton()->size(), QSize(30, 24));
}

TEST_F(NotebookHeaderTest, TitleFollowsTheLogAndItsPeople) {
    writeLog(R"({"type":"call","title":"Weekly sync","at":1}
)");
    header->refresh();
    EXPECT_EQ(header->title(), "WEEKLY SYNC");
    model->setPeople("c1", {"Ann Lee", "Bob Stone"});
    EXPECT_EQ(header->title(), "CALL WITH ANN AND BOB") << "a change of people renders at once";
}

TEST_F(NotebookHeaderTest, AskProblemShowsInTheAlertColourOnUpToFourLines) {
    header->askButton()->click();
    const auto problem = model->privateAsk().problem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(header->statusText()->text(), *problem);
    EXPECT_EQ(header->statusText()->color(), Paper::alert);
    EXPECT_EQ(header->statusText()->maxLines(), 4);
    EXPECT_EQ(header->statusText()->elide(), Qt::ElideRight);
}

TEST_F(NotebookHeaderTest, StatusLineWorkPulsesTheDots) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    writeLog(QStringLiteral(R"({"type":"status","text":"Reading the pull request","at":%1}
)")
                 .arg(now)
                 .toUtf8());
    header->refresh();
    EXPECT_EQ(header->statusText()->text(), "Reading the pull request");
    EXPECT_TRUE(header->dots()->active());
}

TEST_F(NotebookHeaderTest, MenuWithoutAnAgent) {
    QMenu* menu = header->menu();
    EXPECT_EQ(menuTexts(menu),
              (QStringList{"Open Wiki Folder", "Transcript", "Always on Top", "Clear All Notes", "—",
                           "Settings…", "Set up Pavix Kiv…", "Debug Window", "—", "Quit Pavix Kiv"}));
    EXPECT_FALSE(item(menu, "Clear All Notes")->isEnabled()) << "an empty notebook";
    for (QAction* action : menu->actions())
        EXPECT_TRUE(action->shortcut().isEmpty());
}

TEST_F(NotebookHeaderTest, MenuWithAnAgentIdentity) {
    auto agent = [&](qint64 pid) {
        QFile file(root + "/agent.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"id":"agent-%1","pid":%1})").arg(pid).toUtf8());
        file.close();
        model->agentWatch().pollAgent();
    };
    agent(999999999); // no such process
    QStringList texts = menuTexts(header->menu());
    EXPECT_EQ(texts.mid(3, 4), (QStringList{"Clear All Notes", "—", "Resume Agent in Terminal", "—"}));
    EXPECT_FALSE(texts.contains("Stop Agent"));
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
    const QList<QByteArray> lines = readFile(root + "/calls/c1/notebook.jsonl").trimmed().split('\n');
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(last.value("type").toString(), "clear");
    EXPECT_EQ(last.keys(), (QStringList{"at", "type"}));
    EXPECT_FALSE(header->menu()->actions().at(3)->isEnabled());
}

TEST_F(NotebookHeaderTest, MenuItemsReachTheirOwners) {
    QStringList shown;
    model->windows().showSettings = [&] { shown << "settings"; };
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
    EXPECT_TRUE(item(header->menu(), "Always on Top")->isChecked());
    item(header->menu(), "Always on Top")->trigger();
    EXPECT_FALSE(model->notebook().alwaysOnTop());
}

TEST_F(NotebookHeaderTest, OpenWikiFolderOnlyWhenItExists) {
    RecordingOpener opener;
    Opener::setShared(&opener);
    const QString wiki = WikiHome::root();
    QDir(wiki).removeRecursively();
    item(header->menu(), "Open Wiki Folder")->trigger();
    EXPECT_TRUE(opener.opened.isEmpty()) << "nothing opens, nothing is reported";
    QDir().mkpath(wiki);
    item(header->menu(), "Open Wiki Folder")->trigger();
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl::fromLocalFile(wiki)}));
    QDir(wiki).removeRecursively();
}

TEST_F(NotebookHeaderTest, DockButtonDocks) {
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
    peek = dynamic_cast<RecapPeek*>(header->recapPopover()->content());
    ASSERT_TRUE(model->recap().problem());
    EXPECT_EQ(peek->shownProblem(), *model->recap().problem());
    EXPECT_TRUE(peek->workingText().isEmpty()) << "no working line once a problem is in";
    EXPECT_TRUE(peek->shownSummary().isEmpty()) << "never a made-up summary";
}

} // namespace
