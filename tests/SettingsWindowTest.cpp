// The settings window on the offscreen platform: its panes and their persistence, the Agent pane's
// editor and Save (which restarts the parked agent unless a call is live), what the agent runs, its
// skills, the About pane's rows, and renders of both panes.
#include "ui/settings/SettingsWindow.h"

#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "model/PreviewModel.h"
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Opener.h"
#include "setup/SettingsSelection.h"
#include "support/QtPrint.h"
#include "support/Recorders.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "ui/DesktopWindow.h"
#include "ui/RenderToPng.h"
#include "ui/settings/CallAgentSettingsView.h"
#include "ui/settings/PaneIcon.h"
#include "ui/settings/SettingsActionRow.h"
#include "ui/settings/SettingsSidebar.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// KIV_BUILD_DIR has to be a string literal, as it is joined to the folder name by literal
// concatenation. The renders of both panes are written below this folder.
const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders");

// The action rows inside a widget (they have no meta-object of their own, so findChildren cannot tell).
QList<SettingsActionRow*> actionRows(QWidget* inside) {
    // The search goes by QAbstractButton, which does have a meta-object, and dynamic_cast then
    // picks out the rows. findChildren looks through nested widgets too, and the tests index the
    // result, so the order in which a pane creates its rows matters.
    QList<SettingsActionRow*> rows;
    for (QAbstractButton* button : inside->findChildren<QAbstractButton*>())
        if (auto* row = dynamic_cast<SettingsActionRow*>(button)) rows << row;
    return rows;
}

TEST(SettingsSelection, RemembersThePaneAndTellsOnlyOfChanges) {
    TempHome home;
    Defaults defaults("settings-test");
    defaults.remove("settingsPane");
    // Each temporary SettingsSelection built on the same Defaults stands for a fresh start of the
    // app, since it can know only what was stored.
    EXPECT_EQ(SettingsSelection(&defaults).pane(), SettingsPane::CallAgent) << "nothing stored";
    // A stored name that matches no pane has to fall back like a missing one, not leave the window
    // without a pane.
    defaults.set("settingsPane", QJsonValue("somethingElse"));
    EXPECT_EQ(SettingsSelection(&defaults).pane(), SettingsPane::CallAgent);
    SettingsSelection selection(&defaults);
    QList<SettingsPane> told;
    // The callback and the signal have different rules: onChange is called on every setPane,
    // paneChanged only when the pane differs. About set twice therefore gives two entries in told
    // but one change.
    selection.onChange = [&](SettingsPane pane) { told << pane; };
    int changes = 0;
    QObject::connect(&selection, &SettingsSelection::paneChanged, [&] { ++changes; });
    selection.setPane(SettingsPane::About);
    EXPECT_EQ(defaults.value("settingsPane").toString(), "about");
    EXPECT_EQ(SettingsSelection(&defaults).pane(), SettingsPane::About) << "after a relaunch";
    selection.setPane(SettingsPane::About);
    EXPECT_EQ(changes, 1) << "the same pane again is no change";
    EXPECT_EQ(told.size(), 2) << "but it is stored and told again";
    selection.setPane(SettingsPane::CallAgent);
    // The stored name and the title are separate strings: callAgent is kept in the defaults while
    // the window shows Agent. Changing a title must not change what is stored.
    EXPECT_EQ(defaults.value("settingsPane").toString(), "callAgent");
    EXPECT_EQ(SettingsPanes::title(SettingsPane::CallAgent), "Agent");
    EXPECT_EQ(SettingsPanes::title(SettingsPane::About), "About");
}

TEST(SettingsSidebar, TheFillerKeepsAboutAtTheBottom) {
    // 600 - 72 - 10 leaves 518. The count passed is 1, yet two heights of 36 come off, since About
    // needs its own row below the filler.
    EXPECT_EQ(SettingsSidebar::fillerHeight(600, 1, 36), 600 - 72 - 10);
    // Here the sum would give 100 - 72 - 10 = 18, just under the limit, so 20 is returned; a
    // height of 0 would even give a negative filler.
    EXPECT_EQ(SettingsSidebar::fillerHeight(100, 1, 36), 20) << "never below 20";
    EXPECT_EQ(SettingsSidebar::fillerHeight(0, 1, 36), 20);
}

TEST(PaneIcon, TheDarkVariantWhenThereIsOne) {
    TempHome home;
    EXPECT_EQ(PaneIcon::file(home.path(), "Claude", "Small", true), "") << "no files";
    const QString light = home.write("Settings/PaneIcon-Claude-Small@2x.png", "png");
    EXPECT_EQ(PaneIcon::file(home.path(), "Claude", "Small", true), light) << "no dark file: the light one";
    const QString dark = home.write("Settings/PaneIcon-Claude-Small-dark@2x.png", "png");
    EXPECT_EQ(PaneIcon::file(home.path(), "Claude", "Small", true), dark);
    // The light variant is returned even though a dark file now exists, so the fallback works in
    // one direction only.
    EXPECT_EQ(PaneIcon::file(home.path(), "Claude", "Small", false), light);
    // The Small files do not stand in for a missing Big one; the answer is an empty path.
    EXPECT_EQ(PaneIcon::file(home.path(), "Claude", "Big", false), "");
    // image() takes no folder, so the main bundle must be set before it is called.
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    EXPECT_FALSE(PaneIcon::image("Claude", "Big", true).isNull())
        << "the bundle ships the Agent pane's icons";
    EXPECT_FALSE(PaneIcon::image("Claude", "Small", false).isNull());
}

class SettingsWindowTest : public testing::Test {
protected:
    SettingsWindowTest() {
        Bundle::setMainForTesting(KIV_BUNDLE_DIR);
        QFile::remove(KivConfig::url());
        QFile::remove(KivHome::root() + "/call.json");
        QFile::remove(KivHome::root() + "/agent.json");
        Defaults::standard().remove("settingsPane");
        Defaults::standard().remove("frame." + SettingsWindow::frameName());
        Opener::setShared(&opener);
    }
    // The recorder is shared by address. The destructor's body runs before the members are
    // destroyed, so the shared opener is reset while the recorder still exists.
    ~SettingsWindowTest() override { Opener::setShared(nullptr); }

    // Gives null while another pane is showing, which the tests use to tell the panes apart.
    CallAgentSettingsView* agentPane(SettingsWindow& window) {
        return dynamic_cast<CallAgentSettingsView*>(window.pane());
    }

    RecordingOpener opener;
    PreviewModel model{false};
};

TEST_F(SettingsWindowTest, OpensOnTheRememberedPaneTitledByIt) {
    SettingsWindow settings;
    settings.show(model);
    QWidget* window = settings.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Agent");
    // Its exact size with a window manager's decoration is the X11 test's business.
    EXPECT_EQ(window->minimumSize(), QSize(690, 440));
    EXPECT_EQ(window->maximumWidth(), 690) << "only the height can change";
    EXPECT_EQ(settings.sidebar()->width(), 200);
    ASSERT_NE(agentPane(settings), nullptr);
    const auto rows = settings.sidebar()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0]->selected());
    // One click must reach the title, the row's mark and the stored setting together; there is no
    // separate step that saves the choice.
    rows[1]->click();
    EXPECT_EQ(window->windowTitle(), "About");
    EXPECT_TRUE(rows[1]->selected());
    EXPECT_EQ(Defaults::standard().value("settingsPane").toString(), "about");
    // Closing must keep the QWidget, because the second show is expected to bring back the same
    // pointer.
    window->close();
    settings.show(model);
    EXPECT_EQ(settings.window(), window) << "one window, kept";

    // The first window is still alive here, so the new one can learn of About only through the
    // stored setting.
    SettingsWindow relaunched;
    relaunched.show(model);
    EXPECT_EQ(relaunched.window()->windowTitle(), "About");
    EXPECT_EQ(agentPane(relaunched), nullptr);
}

TEST_F(SettingsWindowTest, TheFrameIsSavedAndRestored) {
    QRect frame;
    {
        SettingsWindow settings;
        settings.show(model);
        settings.window()->setGeometry(100, 80, 690, 500);
        // The expected frame is read back from the window instead of being written as 100, 80,
        // 690, 500: setGeometry places the content, and a frame may be larger than that.
        frame = settings.desktop()->frame();
        settings.window()->close();
    }
    EXPECT_EQ(Defaults::standard().frame(SettingsWindow::frameName()), frame);
    SettingsWindow again;
    again.show(model);
    EXPECT_EQ(again.desktop()->frame(), frame) << "the frame comes back where it was";
}

TEST_F(SettingsWindowTest, SavingTrimsStoresAndRestartsTheParkedAgent) {
    // Both keys are stored before the window is shown, because the pane takes its draft from the
    // config. pavixCLI is there only to show that saving leaves other keys alone.
    KivConfig::set("pavixCLI", QJsonValue("allowed"));
    KivConfig::set("agentInstructions", QJsonValue("Old words."));
    SettingsWindow settings;
    settings.show(model);
    CallAgentSettingsView* pane = agentPane(settings);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->draft(), "Old words.");
    EXPECT_FALSE(pane->saveButton()->isEnabled()) << "nothing changed yet";
    pane->editor()->setPlainText("Old words. ");
    EXPECT_TRUE(pane->saveButton()->isEnabled()) << "a trailing space is a change";

    // A parked agent, no call: saving stops it, so the keeper starts one with the new words.
    const QString agent = KivHome::root() + "/agent.json";
    QFile file(agent);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"id": "agent-1", "pid": 999999})");
    file.close();
    pane->editor()->setPlainText("\n  Our backend is in ~/Code/api.\nSkip scheduling.  \n");
    pane->saveButton()->click();
    // The draft and the stored text now differ in their outer white space, yet Save is off. A
    // change is therefore judged against the draft last saved, not against the trimmed text.
    EXPECT_FALSE(pane->saveButton()->isEnabled());
    EXPECT_EQ(pane->draft(), "\n  Our backend is in ~/Code/api.\nSkip scheduling.  \n")
        << "the editor keeps it";
    EXPECT_EQ(KivConfig::string("agentInstructions"), "Our backend is in ~/Code/api.\nSkip scheduling.");
    EXPECT_EQ(KivConfig::string("pavixCLI"), "allowed") << "the other keys stay";
    // The stop need not be finished when click() returns, so the test polls for the file to go,
    // for up to 5 seconds.
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(agent); }, 5)) << "the parked agent was stopped";

    // On a call the agent is left alone.
    QFile call(KivHome::root() + "/call.json");
    ASSERT_TRUE(call.open(QIODevice::WriteOnly));
    call.write(R"({"env": "prod", "call": "c1", "at": 1})");
    call.close();
    // The agent file is written again only after call.json exists, so that this agent is parked
    // during a call from the start.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"id": "agent-2", "pid": 999999})");
    file.close();
    pane->editor()->setPlainText("   \n ");
    pane->saveButton()->click();
    // The key must be gone, which nullopt shows; an empty string left in the config would be a
    // different result.
    EXPECT_EQ(KivConfig::string("agentInstructions"), std::nullopt) << "white space only removes the key";
    // Polling cannot show that something does not happen, so the test gives a wrong stop 300 ms to
    // remove the file.
    QTest::qWait(300);
    EXPECT_TRUE(QFile::exists(agent)) << "not during a call";
    QFile::remove(KivHome::root() + "/call.json");

    // The next showing of the pane reads the stored text.
    settings.selection()->setPane(SettingsPane::About);
    settings.selection()->setPane(SettingsPane::CallAgent);
    EXPECT_EQ(agentPane(settings)->draft(), "");
    EXPECT_TRUE(agentPane(settings)->editor()->placeholderText().startsWith("For example: Our backend"));
}

TEST_F(SettingsWindowTest, ShowsWhatTheAgentRunsAndItsSkills) {
    SettingsWindow settings;
    settings.show(model);
    CallAgentSettingsView* pane = agentPane(settings);
    ASSERT_NE(pane, nullptr);
    // The launch is found in the background, and the labels below can be checked only once it is
    // there.
    ASSERT_TRUE(waitFor([&] { return pane->launch().has_value(); }, 15)) << "the launcher's print mode";
    EXPECT_FALSE(pane->loadingLaunch());
    // The command is shown on two lines, with a backslash before the break. Only its end is
    // compared, as the path in front depends on where the bundle lies.
    EXPECT_TRUE(pane->command()->text().endsWith("kiv-agent\" \\\n  --agent"))
        << pane->command()->text().toStdString();
    EXPECT_TRUE(pane->startsIn()->text().endsWith("/workspace"));
    ASSERT_EQ(pane->openButtons().size(), 3) << "the plugin's three skills";
    pane->openButtons()[0]->click();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0],
              QUrl::fromLocalFile(QString(KIV_BUNDLE_DIR) +
                                  "/Contents/Resources/claude-plugin/skills/answer-ask/SKILL.md"));
    QList<SettingsActionRow*> actions = actionRows(pane);
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(actions[0]->text(), QString::fromUtf8("Set up Pavix Kiv\xe2\x80\xa6"));
    ASSERT_TRUE(RenderToPng::save(*settings.window(), renders + "/settings-agent.png"));
    // The whole form, past what the window shows.
    auto* form = pane->findChild<QScrollArea*>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(RenderToPng::save(*form->widget(), renders + "/settings-agent-form.png"));
}

TEST_F(SettingsWindowTest, TheAboutPaneOpensTheWikiAndSetup) {
    Defaults::standard().set("settingsPane", QJsonValue("about"));
    SettingsWindow settings;
    settings.show(model);
    bool setupShown = false;
    // The flag becomes true only when setup is asked for without a step, so a call that names a
    // step would fail the test too.
    model.windows().showSetup = [&](const std::optional<QString>& step) { setupShown = !step; };
    const QList<SettingsActionRow*> rows = actionRows(settings.pane());
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->text(), "Open Wiki Folder");
    EXPECT_EQ(rows[0]->symbol(), "folder");
    rows[0]->click();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl::fromLocalFile(WikiHome::root()));
    rows[1]->click();
    EXPECT_TRUE(setupShown);
    ASSERT_TRUE(RenderToPng::save(*settings.window(), renders + "/settings-about.png"));
}

} // namespace
