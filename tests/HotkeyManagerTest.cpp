/*
 * Covers the path from a key press to a HotkeyAction: the numeric identifiers, the key sets for
 * idle and talk, and the manager that grabs a set and reports presses through onAction. Plain
 * tests check the tables and the manager without a display. The fixture tests use a real X server
 * shared by the suite, where typed keys arrive as events and are collected in a vector. Events
 * must be processed after typing, or no action reaches the callback.
 */
#include "model/HotkeyManager.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/XServer.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <vector>

// Readable failures: the action's identifier instead of its bytes.
void PrintTo(HotkeyAction action, std::ostream* out) {
    *out << "action " << quint32(action);
}

namespace {

// The one chord that is in both sets, with a different meaning in each: talk while idle, send
// while a question is open.
constexpr QKeyCombination ctrlAltReturn(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Return);

TEST(HotkeyActionTest, IdentifiersOneToSixAreActions) {
    struct Row {
        quint32 id;
        std::optional<HotkeyAction> action;
    };
    // 0 and 7 lie just outside the valid range, and 0xffffffff is the largest value the type
    // holds; all three must give nullopt instead of a cast to an enum value that does not exist.
    const Row rows[] = {{0, std::nullopt},           {1, HotkeyAction::advance}, {2, HotkeyAction::clear},
                        {3, HotkeyAction::clearAlt}, {4, HotkeyAction::share},   {5, HotkeyAction::send},
                        {6, HotkeyAction::talk},     {7, std::nullopt},          {0xffffffffu, std::nullopt}};
    for (const Row& row : rows)
        EXPECT_EQ(Hotkeys::action(row.id), row.action) << "id " << row.id;
}

TEST(HotkeyTableTest, IdleSetOnlyTakesTheChord) {
    EXPECT_EQ(Hotkeys::idleSet(), QList<Hotkey>({{HotkeyAction::talk, ctrlAltReturn}}));
}

TEST(HotkeyTableTest, TalkSetInRegistrationOrder) {
    // Lists compare in order, so moving an entry in the table fails here. Return and the keypad's
    // Enter are separate keys to Qt and each needs its own entry.
    const QList<Hotkey> expected{{HotkeyAction::send, QKeyCombination(Qt::Key_Return)},
                                 {HotkeyAction::send, QKeyCombination(Qt::Key_Enter)},
                                 {HotkeyAction::clearAlt, QKeyCombination(Qt::Key_Escape)},
                                 {HotkeyAction::send, ctrlAltReturn}};
    EXPECT_EQ(Hotkeys::talkSet(), expected);
}

TEST(HotkeyManagerNoDisplayTest, SetsCountAsRegisteredWithNoKeysAndLogNoMore) {
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end.
    const std::optional<QString> display = Environment::get("DISPLAY");
    Environment::unset("DISPLAY");
    HotkeyManager first; // may log that there is no display, once for the process
    int logged = 0;
    // Installed after the first manager, so that its one permitted message is not counted. Adding
    // the comparison counts 1 for the "hotkeys" category and 0 for others.
    Log::setSink(
        [&](const QString& category, Log::Level, const QString&) { logged += category == "hotkeys"; });
    HotkeyManager manager;
    manager.registerIdle();
    EXPECT_EQ(manager.kind(), "idle");
    // Registered means that a set has been chosen, not that keys are held: refs stays empty
    // without a display.
    EXPECT_TRUE(manager.isRegistered());
    EXPECT_TRUE(manager.refs().isEmpty());
    manager.registerTalk();
    EXPECT_EQ(manager.kind(), "talk");
    manager.unregisterAll();
    EXPECT_EQ(manager.kind(), "");
    EXPECT_FALSE(manager.isRegistered());
    // The sink refers to a local variable and must be gone before the test returns.
    Log::setSink({});
    EXPECT_EQ(logged, 0);
    // Reached even when a check above fails, because those are EXPECTs. An ASSERT would return
    // early and leave later tests without DISPLAY.
    if (display) Environment::set("DISPLAY", *display);
}

// Real grabs on a private Xvfb, typed on with xdotool (which goes through the server like a keyboard).
class HotkeyGrabTest : public testing::Test {
protected:
    // Starts one server for the whole suite. If that fails, the pointer goes back to null and the
    // reason stays in problem, so each test is skipped with that text rather than failed.
    static void SetUpTestSuite() {
        server = new XServer;
        if (!server->start(&problem)) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        // Skipping returns from here, and googletest then leaves out the test body, so no test
        // uses the null manager.
        if (!server) GTEST_SKIP() << qPrintable(problem);
        manager = std::make_unique<HotkeyManager>(server->display());
        manager->onAction = [this](HotkeyAction action) { actions.push_back(action); };
    }

    // Types the keys and waits until `count` actions have arrived in all; with a count of 0, waits a
    // little for actions that must not come.
    void type(const QStringList& keys, size_t count) {
        // A failed ASSERT leaves only this function; the calling test goes on to its own checks.
        ASSERT_TRUE(server->xdotool(QStringList{"key"} + keys));
        // A count of 0 needs its own branch: "size >= 0" is true at once, so the other wait would
        // end before an unwanted action could arrive.
        if (count == 0)
            processEventsFor(300);
        else
            processEventsUntil([&] { return actions.size() >= count; }, 3000);
    }

    static XServer* server;
    static QString problem;
    std::unique_ptr<HotkeyManager> manager;
    std::vector<HotkeyAction> actions;
};

XServer* HotkeyGrabTest::server = nullptr;
QString HotkeyGrabTest::problem;

TEST_F(HotkeyGrabTest, ChordArmsTalkWhileIdleAndPlainKeysPassThrough) {
    manager->registerIdle();
    EXPECT_EQ(manager->refs().size(), 1);
    // Typed before the chord, so an action from one of these keys would still be in the list when
    // it is compared with the single talk below.
    type({"Return", "Escape", "KP_Enter"}, 0);
    type({"ctrl+alt+Return"}, 1);
    EXPECT_EQ(actions, std::vector<HotkeyAction>{HotkeyAction::talk});
}

TEST_F(HotkeyGrabTest, EveryTalkKeyEndsTheQuestion) {
    manager->registerTalk();
    manager->registerTalk();
    EXPECT_EQ(manager->refs().size(), 4) << "registering the same set twice grabs once";
    struct Row {
        const char* keys;
        HotkeyAction action;
    };
    const Row rows[] = {{"Return", HotkeyAction::send},
                        {"KP_Enter", HotkeyAction::send},
                        {"Escape", HotkeyAction::clearAlt},
                        {"ctrl+alt+Return", HotkeyAction::send}};
    for (const Row& row : rows) {
        // The count in type is a total, so actions left from the row before would end the wait too
        // early.
        actions.clear();
        type({row.keys}, 1);
        EXPECT_EQ(actions, std::vector<HotkeyAction>{row.action}) << row.keys;
    }
}

TEST_F(HotkeyGrabTest, LocksDoNotDisableTheKeys) {
    manager->registerTalk();
    for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
        actions.clear();
        // The lock key is pressed again after Return to turn it off for the next round. X treats
        // active locks as modifiers, so a grab for bare Return alone would not match while one is
        // on.
        type({lock, "Return", lock}, 1);
        EXPECT_EQ(actions, std::vector<HotkeyAction>{HotkeyAction::send}) << lock;
    }
}

TEST_F(HotkeyGrabTest, SwitchingBackToIdleReleasesPlainReturn) {
    manager->registerTalk();
    // Switches sets without unregisterAll in between: choosing the idle set has to release the
    // talk keys itself.
    manager->registerIdle();
    EXPECT_EQ(manager->kind(), "idle");
    type({"Return"}, 0);
    EXPECT_TRUE(actions.empty());
}

TEST_F(HotkeyGrabTest, HeldKeyFiresOnce) {
    manager->registerTalk();
    // Held for 1.5 s, long enough for key repeat to set in, so the repeated presses must be
    // recognised as one.
    ASSERT_TRUE(server->xdotool({"keydown", "Return", "sleep", "1.5", "keyup", "Return"}));
    processEventsFor(300);
    EXPECT_EQ(actions, std::vector<HotkeyAction>{HotkeyAction::send});
}

TEST_F(HotkeyGrabTest, ArmingChordHeldIntoTheTalkSetDoesNotSend) {
    // As the app does: the chord arms a question, the talk set (which holds the same chord) follows at once.
    manager->onAction = [this](HotkeyAction action) {
        actions.push_back(action);
        manager->registerTalk();
    };
    manager->registerIdle();
    // The repeats arrive when the talk set is already active, where the same chord means send.
    // None may count until the chord has been released.
    ASSERT_TRUE(server->xdotool({"keydown", "ctrl+alt+Return", "sleep", "1.5", "keyup", "ctrl+alt+Return"}));
    processEventsFor(300);
    EXPECT_EQ(actions, std::vector<HotkeyAction>{HotkeyAction::talk});
    // A new press after the release does send. The total is 2 because the talk action is still in
    // the list.
    type({"ctrl+alt+Return"}, 2);
    EXPECT_EQ(actions, (std::vector<HotkeyAction>{HotkeyAction::talk, HotkeyAction::send}));
}

TEST_F(HotkeyGrabTest, KeyHeldByAnotherClientIsSkipped) {
    GlobalKeys other(server->display());
    std::vector<quint32> otherPresses;
    other.onPress = [&](quint32 id) { otherPresses.push_back(id); };
    // Taken first, since X grants a key combination to one client at a time and refuses the
    // manager's later grab.
    ASSERT_TRUE(other.grab(ctrlAltReturn, 42));

    // A key taken by someone else is an expected case and must not be logged as an error.
    int errors = 0;
    Log::setSink(
        [&](const QString&, Log::Level level, const QString&) { errors += level == Log::Level::Error; });
    manager->registerIdle();
    EXPECT_TRUE(manager->isRegistered());
    EXPECT_TRUE(manager->refs().isEmpty());
    // Not sent through type, which waits for the manager's actions; here the press goes to the
    // other client.
    ASSERT_TRUE(server->xdotool({"key", "ctrl+alt+Return"}));
    processEventsUntil([&] { return !otherPresses.empty(); }, 3000);
    EXPECT_EQ(otherPresses, std::vector<quint32>{42});
    EXPECT_TRUE(actions.empty());

    manager->registerTalk();
    // The talk set has four entries, and only the chord is taken, which leaves three.
    EXPECT_EQ(manager->refs().size(), 3) << "the rest of the set still works";
    type({"Return"}, 1);
    EXPECT_EQ(actions, std::vector<HotkeyAction>{HotkeyAction::send});
    Log::setSink({});
    EXPECT_EQ(errors, 0);
}

TEST(HotkeyLostDisplayTest, KeysGoQuietWhenTheServerEnds) {
    // Has a server of its own because stopping the shared one would break the other tests.
    XServer ownServer;
    QString problem;
    if (!ownServer.start(&problem)) GTEST_SKIP() << qPrintable(problem);
    HotkeyManager manager(ownServer.display());
    manager.registerTalk();
    ASSERT_EQ(manager.refs().size(), 4);
    ownServer.stop();
    processEventsFor(200);
    // Switching sets after the connection is lost must still return and record the new kind, just
    // with no keys held.
    manager.registerIdle();
    EXPECT_TRUE(manager.refs().isEmpty());
    EXPECT_EQ(manager.kind(), "idle");
}

} // namespace
