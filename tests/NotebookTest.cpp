/*
 * Drives the notebook controller through docking, arriving cards and starting or ending calls, and
 * checks what it asks of the UI. The controller belongs to a preview model; a fake presenter logs
 * its requests, and a fake schedule queues its delayed work until the test runs it, so no test
 * waits on a clock. Docked and on-top flags live in the process-wide defaults, which must be set
 * before the model is built. The last tests check the close rule and the window geometry as plain
 * functions of their arguments.
 */
#include "model/Notebook.h"

#include "model/PreviewModel.h"
#include "notebook/PadRecords.h"
#include "platform/Defaults.h"

#include <QJsonValue>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Records what the controller asks of the UI, in order.
class FakePresenter final : public NotebookPresenter {
public:
    QStringList calls;
    void showWindow(bool activate) override { calls << (activate ? "showWindow(activate)" : "showWindow"); }
    void hideWindow() override { calls << "hideWindow"; }
    void showTab() override { calls << "showTab"; }
    void hideTab() override { calls << "hideTab"; }
    void setWindowOnTop(bool onTop) override { calls << (onTop ? "onTop" : "normal"); }
    // Hands over the log and empties it, so the next check sees only the calls made since this
    // one.
    QStringList take() { return std::exchange(calls, {}); }
};

// Sets only the id and the alert flag; the other fields keep their defaults.
PadNote card(const QString& id, bool alert = false) {
    PadNote note;
    note.id = id;
    note.alert = alert;
    return note;
}

class NotebookController : public testing::Test {
protected:
    // The defaults are shared by the whole process, so values stored by an earlier test would
    // otherwise decide how the next controller starts.
    void SetUp() override {
        Defaults::standard().remove("notebookDocked");
        Defaults::standard().remove("notebookAlwaysOnTop");
    }

    // The model's own controller, with the fake presenter and a schedule the test steps by hand.
    Notebook& make(bool docked = false) {
        // Must come before the model is built, because the stored flag is what makes the new
        // controller start docked.
        if (docked) Defaults::standard().set("notebookDocked", true);
        model = std::make_unique<PreviewModel>(false);
        Notebook& notebook = model->notebook();
        notebook.setPresenter(&presenter);
        notebook.setSchedule([this](double seconds, std::function<void()> block) {
            pending.push_back({seconds, std::move(block)});
        });
        return notebook;
    }

    // Takes the queue out before running it. A block that schedules more work then adds to the
    // new, empty queue, which waits for the next call, and the loop never walks a vector that is
    // changing.
    void runPending() {
        auto blocks = std::exchange(pending, {});
        for (auto& entry : blocks)
            entry.second();
    }

    // Declared before the model, so it is destroyed after it and the pointer held by the
    // controller stays valid throughout the model's life.
    FakePresenter presenter;
    std::unique_ptr<PreviewModel> model;
    // Delay in seconds with the block to run; the delay is only recorded for tests to read.
    std::vector<std::pair<double, std::function<void()>>> pending;
};

TEST_F(NotebookController, StartsUndockedAndNormalWithoutStoredDefaults) {
    Notebook& notebook = make();
    EXPECT_FALSE(notebook.docked());
    EXPECT_FALSE(notebook.alwaysOnTop());
    EXPECT_EQ(notebook.unseen(), 0);
    EXPECT_EQ(notebook.reveal(), Notebook::Reveal{});
}

TEST_F(NotebookController, StoresEveryAssignmentEvenOfTheSameValue) {
    Notebook& notebook = make();
    // The controller is already undocked and the key was removed in SetUp, so finding false stored
    // proves that the write happens without a change. The presenter is not told: the first log
    // taken below holds only the on-top call.
    notebook.setDocked(false);
    EXPECT_EQ(Defaults::standard().value("notebookDocked"), QJsonValue(false));
    notebook.setAlwaysOnTop(true);
    EXPECT_EQ(Defaults::standard().value("notebookAlwaysOnTop"), QJsonValue(true));
    EXPECT_EQ(presenter.take(), QStringList{"onTop"});
    notebook.setAlwaysOnTop(false);
    EXPECT_EQ(presenter.take(), QStringList{"normal"});
    EXPECT_EQ(Defaults::standard().value("notebookAlwaysOnTop"), QJsonValue(false));
}

TEST_F(NotebookController, ReadsTheStoredPresentation) {
    Defaults::standard().set("notebookAlwaysOnTop", true);
    Notebook& notebook = make(true);
    EXPECT_TRUE(notebook.docked());
    EXPECT_TRUE(notebook.alwaysOnTop());
}

TEST_F(NotebookController, CountsArrivalsWhileDockedAndRevealsTheFirstAfterUndocking) {
    Notebook& notebook = make(true);
    const PadNote a = card("a"), b = card("b"), c = card("c");
    notebook.arrived(&a);
    notebook.arrived(&b);
    // A null note stands for a topic. It raises the count, so these four calls give 4, but it has
    // no id that could be revealed.
    notebook.arrived(nullptr);
    notebook.arrived(&c);
    EXPECT_EQ(notebook.unseen(), 4);
    EXPECT_EQ(notebook.firstUnseen(), "a");

    // Undocking clears the count and the first unseen card at once, but the reveal waits 0.4
    // seconds. Its serial therefore stays 0 until the queued block runs, and the block must still
    // know the id "a" that was cleared before it.
    notebook.undock(true);
    EXPECT_EQ(presenter.take(), (QStringList{"hideTab", "showWindow(activate)"}));
    EXPECT_FALSE(notebook.docked());
    EXPECT_EQ(Defaults::standard().value("notebookDocked"), QJsonValue(false));
    EXPECT_EQ(notebook.unseen(), 0);
    EXPECT_FALSE(notebook.firstUnseen());
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_DOUBLE_EQ(pending[0].first, 0.4);
    EXPECT_EQ(notebook.reveal().serial, 0);
    runPending();
    EXPECT_EQ(notebook.reveal(), (Notebook::Reveal{"a", 1}));
}

TEST_F(NotebookController, ATopicIsCountedButNeverTheFirstUnseen) {
    Notebook& notebook = make(true);
    const PadNote a = card("a");
    notebook.arrived(nullptr);
    notebook.arrived(&a);
    EXPECT_EQ(notebook.unseen(), 2);
    EXPECT_EQ(notebook.firstUnseen(), "a");
    // Seeing a different card leaves the first unseen one in place; only its own id clears it.
    notebook.cardSeen("other");
    EXPECT_EQ(notebook.firstUnseen(), "a");
    notebook.cardSeen("a");
    EXPECT_FALSE(notebook.firstUnseen());
}

TEST_F(NotebookController, AnAlertWhileDockedUndocksQuietlyAndRevealsItself) {
    Notebook& notebook = make(true);
    const PadNote early = card("early"), alert = card("alarm", true);
    notebook.arrived(&early);
    notebook.arrived(&alert);
    // The window is shown without activation, unlike the undocking asked for by the user above.
    // The reveal goes to the alert and not to the card that arrived first.
    EXPECT_EQ(presenter.take(), (QStringList{"hideTab", "showWindow"}));
    EXPECT_FALSE(notebook.docked());
    EXPECT_EQ(notebook.unseen(), 0);
    ASSERT_EQ(pending.size(), 1u);
    runPending();
    EXPECT_EQ(notebook.reveal(), (Notebook::Reveal{"alarm", 1}));
}

TEST_F(NotebookController, UndockedOnlyAlertsShowTheWindow) {
    Notebook& notebook = make();
    const PadNote plain = card("plain"), alert = card("alarm", true);
    notebook.arrived(&plain);
    EXPECT_TRUE(presenter.take().isEmpty());
    EXPECT_EQ(notebook.unseen(), 0);
    notebook.arrived(&alert);
    EXPECT_EQ(presenter.take(), QStringList{"showWindow"});
    runPending();
    // The same alert again raises the serial from 1 to 2. With the id alone, the second reveal
    // would equal the first and could not be told apart from it.
    notebook.arrived(&alert);
    runPending();
    EXPECT_EQ(notebook.reveal(), (Notebook::Reveal{"alarm", 2}));
}

// Only the step from no calls to some, and back to none, reaches the presenter. A second call
// joining, or the first one ending while c2 goes on, changes nothing on screen. When the last call
// ends both tab and window are hidden, although only the window had been shown.
TEST_F(NotebookController, FollowsTheCalls) {
    make();
    model->setCalls({{"prod", "c1"}});
    EXPECT_EQ(presenter.take(), QStringList{"showWindow"});
    model->setCalls({{"prod", "c1"}, {"dev", "c2"}});
    model->setCalls({{"dev", "c2"}});
    EXPECT_TRUE(presenter.take().isEmpty());
    model->setCalls({});
    EXPECT_EQ(presenter.take(), (QStringList{"hideTab", "hideWindow"}));
}

TEST_F(NotebookController, TheFirstCallShowsTheTabWhenDocked) {
    Notebook& notebook = make(true);
    const PadNote a = card("a");
    notebook.arrived(&a);
    model->setCalls({{"prod", "c1"}});
    EXPECT_EQ(presenter.take(), QStringList{"showTab"});
    // The end of the calls does not undock or reset anything: the unseen card stays counted for
    // later.
    model->setCalls({});
    EXPECT_TRUE(notebook.docked());
    EXPECT_EQ(notebook.unseen(), 1);
    EXPECT_EQ(notebook.firstUnseen(), "a");
}

TEST_F(NotebookController, ClosingDocksInPreviewAndDuringACall) {
    Notebook& notebook = make();
    // False refuses the close, and the notebook docks instead, with the window hidden before the
    // tab appears. No call is set here, so it is the preview that prevents closing.
    EXPECT_FALSE(notebook.windowShouldClose());
    EXPECT_TRUE(notebook.docked());
    EXPECT_EQ(presenter.take(), (QStringList{"hideWindow", "showTab"}));
}

TEST_F(NotebookController, WithoutAModelNothingShowsAndTheWindowCloses) {
    // Built directly rather than through a model, so requests to show something must end without
    // reaching the presenter.
    Notebook notebook;
    notebook.setPresenter(&presenter);
    notebook.present();
    notebook.showTab();
    EXPECT_TRUE(presenter.take().isEmpty());
    EXPECT_TRUE(notebook.windowShouldClose());
}

// The arguments are whether there is a model, whether it is live and whether a call is on. Without
// a model the other two do not matter; a preview never closes, even with no call.
TEST(NotebookClose, ClosesOnlyWithoutAModelOrWhenLiveWithoutACall) {
    EXPECT_TRUE(Notebook::closes(false, true, true));
    EXPECT_TRUE(Notebook::closes(true, true, false));
    EXPECT_FALSE(Notebook::closes(true, true, true));
    EXPECT_FALSE(Notebook::closes(true, false, false));
}

struct FrameRow {
    const char* name;
    // Empty when there is no screen to ask.
    std::optional<QRect> visible;
    QRect window;
};

class DefaultFrames : public testing::TestWithParam<FrameRow> {};

TEST_P(DefaultFrames, TopRightOfTheVisibleArea) {
    EXPECT_EQ(Notebook::defaultFrame(GetParam().visible), GetParam().window);
}

// Width is a fifth of the visible area but at least 380, and never more than the area itself;
// height is 70 percent. For 2560 by 1390 at y 25 that is 512 by 973, with x at 2560 - 512 = 2048.
// On 1440 the fifth is only 288, so 380 applies and x is 1060. No screen gives the same frame as
// the laptop.
const FrameRow frameRows[] = {
    {"NoScreen", std::nullopt, {1060, 0, 380, 630}},
    {"Laptop", QRect(0, 0, 1440, 900), {1060, 0, 380, 630}},
    {"WideBelowAPanel", QRect(0, 25, 2560, 1390), {2048, 25, 512, 973}},
    {"SmallKeepsTheMinimumWidth", QRect(0, 0, 1280, 800), {900, 0, 380, 560}},
    {"NarrowerThanTheMinimum", QRect(0, 0, 300, 500), {0, 0, 300, 350}},
    {"SecondScreenToTheRight", QRect(1920, 0, 1920, 1080), {3456, 0, 384, 756}},
};

INSTANTIATE_TEST_SUITE_P(Notebook, DefaultFrames, testing::ValuesIn(frameRows),
                         [](const testing::TestParamInfo<FrameRow>& info) {
                             return std::string(info.param.name);
                         });

// The tab is 46 by 116. On the laptop x is 1440 - 46 = 1394 and y is (900 - 116) / 2 = 392; the
// area's own origin is added, so a top of 25 gives 25 + 637 = 662. QRect::right() is one less than
// x plus width, so using it here would leave the tab a pixel short of the edge.
TEST(NotebookTab, FlushRightAndVerticallyCentred) {
    EXPECT_EQ(Notebook::tabFrame(QRect(0, 0, 1440, 900)), QRect(1394, 392, 46, 116));
    EXPECT_EQ(Notebook::tabFrame(QRect(0, 25, 2560, 1390)), QRect(2514, 662, 46, 116));
    EXPECT_EQ(Notebook::tabFrame(QRect(1920, 0, 1920, 1080)), QRect(3794, 482, 46, 116));
}

} // namespace
