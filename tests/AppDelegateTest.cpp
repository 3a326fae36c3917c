/*
 * Drives the application delegate through its lifecycle callbacks and hotkeys and checks which
 * windows, commands and hotkey sets result. Tests call the callbacks directly, in the order a
 * desktop session would, with a manual clock where the time since launch matters and a fake
 * microphone and recognizer where a private question is recorded. Windows are looked up among the
 * application's top-level widgets, which the tests share, so those that open some hide them again.
 * Focus is checked in a child process under Xvfb, and single-instance hand-over between two
 * objects in this process.
 */
#include "app/App.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "platform/Bundle.h"
#include "platform/SingleInstance.h"
#include "support/FakeVoice.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "support/XvfbRun.h"
#include "ui/notebook/NotebookWindow.h"
#include "voice/PrivateAsk.h"

#include <QApplication>
#include <QSignalSpy>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Finds the notebook by its type rather than its title, and returns null when there is none or it
// is hidden. The pointer is borrowed from the application.
NotebookWindow* visibleNotebookWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* notebook = dynamic_cast<NotebookWindow*>(window); notebook && notebook->isVisible())
            return notebook;
    return nullptr;
}

// Hides without destroying. Top-level widgets are shared by the tests in this process, so a
// notebook left visible would be found by a later test.
void hideAll() {
    for (QWidget* window : QApplication::topLevelWidgets())
        window->hide();
}

} // namespace

TEST(AppDelegate, ReactivationUndocksOnlyLaterAndOnlyWithoutATitledWindow) {
    ManualClock clock;
    AppDelegate delegate({"pavix-kiv"}, clock);
    // Docked before launching ends, so that the notebook starts without a window of its own and
    // any that appears later comes from undocking.
    delegate.model().notebook().setDocked(true);
    delegate.applicationDidFinishLaunching();

    // Exactly on the limit: 2.0 s still counts as just launched, and the further 0.1 s below
    // passes it.
    clock.advance(2.0);
    delegate.applicationDidBecomeActive();
    EXPECT_FALSE(visibleNotebookWindow()) << "within 2.0 s of launching the notebook is left alone";

    clock.advance(0.1);
    // With the time limit passed, the settings window is now the one thing that keeps the notebook
    // docked.
    delegate.model().showSettings();
    delegate.applicationDidBecomeActive();
    EXPECT_FALSE(visibleNotebookWindow()) << "a visible titled window keeps things as they are";

    hideAll();
    delegate.applicationDidBecomeActive();
    EXPECT_TRUE(visibleNotebookWindow()) << "later, with no titled window, the notebook undocks";
    EXPECT_FALSE(delegate.model().notebook().docked());
    hideAll();
}

TEST(AppDelegate, ReopenWithoutVisibleWindowsShowsTheNotebook) {
    AppDelegate delegate({"pavix-kiv"});
    // The argument says whether the app already has visible windows; with true the request must
    // open nothing.
    delegate.applicationShouldHandleReopen(true);
    EXPECT_FALSE(visibleNotebookWindow());
    delegate.applicationShouldHandleReopen(false);
    EXPECT_TRUE(visibleNotebookWindow());
    hideAll();
}

TEST(AppDelegate, CommandsCarryTheirKeys) {
    AppDelegate delegate({"pavix-kiv"});
    QStringList shown;
    // QKeySequence::toString gives the portable form by default, so the expected texts do not
    // depend on the platform's own key names. The order of the commands is checked too.
    for (const QAction* command : delegate.commands())
        shown << command->text() + " " + command->shortcut().toString();
    EXPECT_EQ(shown, QStringList({"Settings… Ctrl+,", "Set up Pavix Kiv… Ctrl+Shift+S", "Notebook Ctrl+1",
                                  "Open Wiki Folder Ctrl+2", "Debug Window Ctrl+Shift+D"}));
}

TEST(SingleInstance, ASecondLaunchHandsReopenToTheFirst) {
    // A fresh random key keeps this test apart from a running companion and from other test runs.
    const QString key = QUuid::createUuid().toString();
    SingleInstance first(key);
    ASSERT_TRUE(first.claim());
    // The spy has to listen before the second claim, which is what sends the request to the first
    // instance.
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);
    SingleInstance second(key);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(waitFor([&] { return reopened.count() == 1; }, 5));
    SingleInstance other(QUuid::createUuid().toString());
    EXPECT_TRUE(other.claim()) << "another data root runs its own companion";
}

TEST(AppDelegate, HotKeysReachThePrivateQuestion) {
    // The fakes are declared before the delegate, so they are destroyed after it and stay valid
    // while it shuts down.
    FakeMic mic;
    FakeRecognizer recognizer;
    mic.install();
    recognizer.install();
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    AppDelegate delegate({"pavix-kiv"});
    PrivateAsk& ask = delegate.model().privateAsk();
    delegate.hotkeyPressed(HotkeyAction::send);
    EXPECT_EQ(ask.phase(), PrivateAsk::Phase::idle()) << "outside a recording only talk acts";
    delegate.hotkeyPressed(HotkeyAction::talk);
    // Checked without running the event loop: pressing talk changes the phase at once, and
    // recording follows later.
    EXPECT_EQ(ask.phase(), PrivateAsk::Phase::starting()) << "talk arms a question";
    ASSERT_TRUE(waitFor([&] { return ask.phase() == PrivateAsk::Phase::Recording; }));
    delegate.hotkeyPressed(HotkeyAction::talk);
    EXPECT_TRUE(mic.running()) << "while recording, talk does not end the question";
    delegate.hotkeyPressed(HotkeyAction::send);
    EXPECT_TRUE(waitFor([&] { return !mic.running(); })) << "send ends it";
}

// The sets follow the phase as it changes, with no tick in between: whoever sees the new phase first
// already finds the new set registered.
TEST(AppDelegate, HotKeySetsSwitchAtThePhaseChange) {
    FakeMic mic;
    FakeRecognizer recognizer;
    mic.install();
    recognizer.install();
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    AppDelegate delegate({"pavix-kiv"});
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.hotkeys().kind(), "") << "the first set comes 0.1 s after launching";
    ASSERT_TRUE(waitFor([&] { return delegate.hotkeys().kind() == "idle"; }, 5));
    PrivateAsk& ask = delegate.model().privateAsk();
    QStringList seen;
    // Notes the phase together with the registered set at every change, so a set that lags behind
    // shows up as a wrong pair even if it is put right a moment later.
    QObject::connect(&ask, &PrivateAsk::changed, [&] {
        const bool recording = ask.phase() == PrivateAsk::Phase::Recording;
        seen << QString(recording ? "recording " : "other ") + delegate.hotkeys().kind();
    });
    delegate.hotkeyPressed(HotkeyAction::talk);
    ASSERT_TRUE(waitFor([&] { return ask.phase() == PrivateAsk::Phase::Recording; }));
    EXPECT_EQ(delegate.hotkeys().kind(), "talk");
    delegate.hotkeyPressed(HotkeyAction::send);
    ASSERT_TRUE(waitFor([&] { return ask.phase() == PrivateAsk::Phase::Ending; }));
    // The idle set returns as soon as recording ends, while the question itself is still in its
    // ending phase.
    EXPECT_EQ(delegate.hotkeys().kind(), "idle");
    EXPECT_TRUE(seen.contains("recording talk"));
    // These are the two wrong pairs: recording with the idle set still registered, and the talk
    // set outside a recording.
    EXPECT_FALSE(seen.contains("recording idle")) << seen.join(", ").toStdString();
    EXPECT_FALSE(seen.contains("other talk")) << seen.join(", ").toStdString();
}

// Preview mode activates itself also when "--setup" replaces the debug window and the notebook: the
// setup window, shown without asking for the focus, gets it. Checked under a real X server without a
// window manager, where nothing hands out the focus unless the app asks (the offscreen platform
// activates every window it shows).
TEST(AppDelegateX11, PreviewWithSetupTakesTheFocus) {
    // The inner run must not start another one.
    if (XvfbRun::inside()) GTEST_SKIP() << "the inner run checks";
    const XvfbRun::Outcome outcome = XvfbRun::run("AppDelegateX11.Inner");
    if (!outcome.ran) GTEST_SKIP() << outcome.problem.toStdString();
    ASSERT_TRUE(outcome.finished) << "the run under Xvfb hung:\n" << outcome.output.toStdString();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output.toStdString();
    // An exit code of 0 is not enough: googletest also returns it when the inner test was skipped,
    // but then reports 0 passed tests.
    EXPECT_TRUE(outcome.output.contains("[  PASSED  ] 1 test")) << outcome.output.toStdString();
}

TEST(AppDelegateX11, Inner) {
    if (!XvfbRun::inside()) GTEST_SKIP() << "runs only under xvfb-run";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    AppDelegate delegate({"pavix-kiv", "--setup"});
    QWidget setup;
    setup.setWindowTitle("Set up Pavix Kiv");
    // Qt asks for no activation when this window is shown, so any focus it gets comes from the
    // app's own request.
    setup.setAttribute(Qt::WA_ShowWithoutActivating);
    // Replaces the hook with a plain widget, so the test looks at focus alone and not at the real
    // setup window.
    delegate.model().windows().showSetup = [&](const std::optional<QString>&) { setup.show(); };
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(waitFor([&] { return setup.isVisible(); }, 5));
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == setup.windowHandle(); }, 3))
        << "the setup window never got the focus";
    EXPECT_FALSE(visibleNotebookWindow()) << "\"--setup\" opens neither the debug window nor the notebook";
}
