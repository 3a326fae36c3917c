/*
 * Checks the command line that makes the app draw one of its views into an image file, at two
 * levels. The flag tests call the parser in process and compare the options it returns. The run
 * tests start the built app as a child process on an invented call log, then judge its exit code
 * and the size and a few pixels of the image it saved. The fixture writes the log before each run,
 * and the child finds it only through the environment set for it.
 */
#include "ui/debug/NotebookShot.h"

#include "support/TempHome.h"
#include "ui/paper/Paper.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

using NotebookShot::Options;
using NotebookShot::View;

// Images go to the build folder rather than the temporary home, so one from an earlier run can
// still be there when a test starts.
const QString renders = QStringLiteral(KIV_BUILD_DIR "/renders");
const QString app = QStringLiteral(KIV_BUNDLE_DIR "/Contents/MacOS/pavix-kiv");

TEST(NotebookShotFlags, ValueFollowsTheFirstMatchingArgument) {
    // The repeated flag shows that the first match wins. The last entry has nothing after it, so
    // it counts as having no value, just like an absent flag.
    const QStringList arguments{"/app/pavix-kiv", "--shot", "a.png", "--shot", "b.png", "--shot-peek"};
    EXPECT_EQ(NotebookShot::value(arguments, "--shot"), "a.png");
    EXPECT_EQ(NotebookShot::value(arguments, "--shot-peek"), std::nullopt) << "last";
    EXPECT_EQ(NotebookShot::value(arguments, "--shot-tab"), std::nullopt) << "absent";
    EXPECT_EQ(NotebookShot::value({"--shot-tab", "7"}, "--shot-tab"), "7") << "the first argument takes part";
}

// The name becomes part of the test's name, so it must be unique within its table and hold only
// letters and digits.
struct SizeCase {
    const char* name;
    QString text;
    std::optional<QSize> size;
};

class ShotSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ShotSize, Parses) {
    EXPECT_EQ(NotebookShot::size(GetParam().text), GetParam().size);
}

// The text is split at each x, parts that are empty or no number are dropped, and exactly two
// numbers must remain. So 800xabcx600 still gives 800 by 600, while 1x2x3 gives nothing. Fractions
// are rounded, 800.6 to 801 and 600.4 to 600, and a side of 100000 is cut to 8192.
INSTANTIATE_TEST_SUITE_P(
    Values, ShotSize,
    testing::Values(SizeCase{"WidthByHeight", "800x600", QSize(800, 600)},
                    SizeCase{"OnePart", "800", std::nullopt}, SizeCase{"ThreeParts", "1x2x3", std::nullopt},
                    SizeCase{"PartThatIsNoNumberIsDropped", "800xabcx600", QSize(800, 600)},
                    SizeCase{"EmptyPartsDropped", "x800xx600x", QSize(800, 600)},
                    SizeCase{"Fractions", "800.6x600.4", QSize(801, 600)},
                    SizeCase{"HugeIsCut", "100000x600", QSize(8192, 600)},
                    SizeCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct OptionsCase {
    const char* name;
    QStringList arguments;
    View view;
    int tabCount;
};

class ShotView : public testing::TestWithParam<OptionsCase> {};

TEST_P(ShotView, Chooses) {
    const Options options =
        NotebookShot::options(QStringList{"pavix-kiv", "--shot", "x.png"} + GetParam().arguments);
    EXPECT_EQ(options.view, GetParam().view);
    EXPECT_EQ(options.tabCount, GetParam().tabCount);
}

// The view depends on a fixed rank, tab before peek before setup, and not on the order of the
// flags. Tab and setup need a value, so as the last argument they are ignored and the notebook
// stays. A tab value that does not parse still selects the tab but keeps the count of 3; a leading
// blank is enough for that, while a sign is accepted.
INSTANTIATE_TEST_SUITE_P(
    Flags, ShotView,
    testing::Values(OptionsCase{"NoFlagIsTheNotebook", {}, View::Notebook, 3},
                    OptionsCase{"TabLastIsNoTab", {"--shot-tab"}, View::Notebook, 3},
                    OptionsCase{"TabWithoutANumberCountsThree", {"--shot-tab", "abc"}, View::Tab, 3},
                    OptionsCase{"TabCount", {"--shot-tab", "5"}, View::Tab, 5},
                    OptionsCase{"TabSigns", {"--shot-tab", "+7"}, View::Tab, 7},
                    OptionsCase{"TabNegative", {"--shot-tab", "-2"}, View::Tab, -2},
                    OptionsCase{"TabBlankIsNoNumber", {"--shot-tab", " 5"}, View::Tab, 3},
                    OptionsCase{"TabWinsOverPeek", {"--shot-peek", "--shot-tab", "5"}, View::Tab, 5},
                    OptionsCase{"Peek", {"--shot-peek"}, View::Peek, 3},
                    OptionsCase{"PeekWinsOverSetup", {"--shot-setup", "done", "--shot-peek"}, View::Peek, 3},
                    OptionsCase{
                        "TabWinsOverSetup", {"--shot-setup", "done", "--shot-tab", "2"}, View::Tab, 2},
                    OptionsCase{"SetupLastIsNoSetup", {"--shot-setup"}, View::Notebook, 3},
                    OptionsCase{"Setup", {"--shot-setup", "waiting"}, View::Setup, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotebookShotFlags, DefaultsAndFallbacks) {
    const Options plain = NotebookShot::options({"pavix-kiv", "--shot", "x.png"});
    EXPECT_EQ(plain, Options{});
    EXPECT_EQ(plain.size, QSize(420, 900));
    EXPECT_EQ(plain.wait, 2.5);
    // A size with one part and a wait that is no number leave their defaults standing, and neither
    // stops the flags after them from being read.
    const Options bad = NotebookShot::options({"pavix-kiv", "--shot", "x.png", "--shot-size", "800",
                                               "--shot-wait", "soon", "--shot-unfold", "--shot-reasons"});
    EXPECT_EQ(bad.size, QSize(420, 900));
    EXPECT_EQ(bad.wait, 2.5);
    EXPECT_TRUE(bad.unfold);
    EXPECT_TRUE(bad.reasons);
    // Zero is a valid wait and must not be mistaken for a missing one. A negative wait is raised
    // to 0, but an infinite one falls back to the default.
    EXPECT_EQ(NotebookShot::options({"--shot-wait", "0"}).wait, 0);
    EXPECT_EQ(NotebookShot::options({"--shot-wait", "inf"}).wait, 2.5) << "never waits forever";
    EXPECT_EQ(NotebookShot::options({"--shot-wait", "-3"}).wait, 0);
    EXPECT_EQ(NotebookShot::options({"--shot-size", "800x600"}).size, QSize(800, 600));
}

// A call of a dozen cards under three topics, in a data root of its own.
class NotebookShotRun : public testing::Test {
protected:
    // Writes one JSON object per line: the call, then three topics with four cards each, card-0 to
    // card-11. Topics are a minute apart and the cards within one a second apart. Only card 5 is
    // an alert; it is the second card of the second topic, so its time is 61000 ms after the
    // start.
    void SetUp() override {
        QByteArray log = R"({"type":"call","title":"Capture rewrite review","at":1767225600000})"
                         "\n";
        const char* topics[] = {"Scope of the rewrite", "Risks", "Next steps"};
        int card = 0;
        for (int t = 0; t < 3; ++t) {
            log += QStringLiteral(R"({"type":"topic","title":"%1","at":%2})")
                       .arg(topics[t])
                       .arg(1767225600000 + t * 60000)
                       .toUtf8() +
                   "\n";
            for (int i = 0; i < 4; ++i, ++card)
                log +=
                    QStringLiteral(
                        R"({"type":"note","id":"card-%1","title":"Card number %1","body":"What the agent noticed, number %1, in a sentence or two that wrap onto a second line.","alert":%2,"at":%3})")
                        .arg(card)
                        .arg(card == 5 ? "true" : "false")
                        .arg(1767225600000 + t * 60000 + i * 1000)
                        .toUtf8() +
                    "\n";
        }
        home.write("kiv/calls/current", "call-1\n");
        home.write("kiv/calls/call-1/notebook.jsonl", log);
        QDir().mkpath(renders);
    }

    // Returns the app's own exit code, -1 if it did not start or finish within 30 seconds, and -2
    // if it crashed, so neither failure can pass for a normal exit. The short wait comes before
    // the caller's flags, and as the first match wins, a wait passed in flags would have no
    // effect.
    int shoot(const QString& path, const QStringList& flags) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Home, data root and XDG folders all point into the temporary home, which keeps the
        // developer's own settings and calls out of the picture. The offscreen platform lets the
        // app draw without a display.
        env.insert("HOME", home.path());
        env.insert("KIV_HOME", home.file("kiv"));
        env.insert("XDG_CONFIG_HOME", home.file(".config"));
        env.insert("XDG_DATA_HOME", home.file(".local/share"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(app, QStringList{"--shot", path, "--shot-wait", "0.3"} + flags);
        if (!process.waitForFinished(30000)) {
            process.kill();
            // Waits for the killed child to be gone before the process object is destroyed.
            process.waitForFinished();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }

    // GoogleTest builds a new fixture for each test, so no test sees files another one wrote here.
    TempHome home;
};

TEST_F(NotebookShotRun, NotebookPage) {
    const QString path = renders + "/shot-notebook.png";
    // Without this, an image left by an earlier run could satisfy the checks below.
    QFile::remove(path);
    ASSERT_EQ(shoot(path, {}), 0);
    const QImage page(path);
    ASSERT_EQ(page.size(), QSize(420, 900));
    // The page follows its end, where a topic's heading is pinned at the top with the page's own ruled
    // paper behind it: above the heading's title, where cards scroll beneath, the paper is bare, as it
    // is below the last card.
    for (int x : {14, 20, 26, 42})
        EXPECT_EQ(page.pixelColor(x, 78), page.pixelColor(x, 895)) << x;
    const QString sized = renders + "/shot-notebook-800x600.png";
    ASSERT_EQ(shoot(sized, {"--shot-size", "800x600", "--shot-unfold", "--shot-reasons"}), 0);
    EXPECT_EQ(QImage(sized).size(), QSize(800, 600));
}

TEST_F(NotebookShotRun, TabRow) {
    const QString path = renders + "/shot-tab.png";
    ASSERT_EQ(shoot(path, {"--shot-tab", "7"}), 0);
    const QImage tab(path);
    ASSERT_EQ(tab.size(), QSize(178, 136));
    // White at 0.35 over black gives 255 * 0.35 = 89.25, stored as 89 in each channel.
    EXPECT_EQ(tab.pixelColor(1, 1), QColor(89, 89, 89)) << "white at 0.35 under everything";
}

TEST_F(NotebookShotRun, TranscriptPopover) {
    const QString path = renders + "/shot-peek.png";
    ASSERT_EQ(shoot(path, {"--shot-peek"}), 0);
    const QImage peek(path);
    EXPECT_EQ(peek.size(), QSize(380, 460)) << "the popover at its own size";
    // The point lies 10 pixels above the bottom edge of the 460 pixel high image.
    EXPECT_EQ(peek.pixelColor(200, 450), Paper::sheet) << "on the paper sheet";
}

TEST_F(NotebookShotRun, SetupSamples) {
    // The state is kept as the text given; the loop then runs the app once for each of four such
    // texts.
    EXPECT_EQ(NotebookShot::options({"--shot-setup", "todo"}).setupState, "todo");
    for (const QString state : {"done", "waiting", "todo", "other"}) {
        const QString path = renders + "/shot-setup-" + state + ".png";
        QFile::remove(path);
        ASSERT_EQ(shoot(path, {"--shot-setup", state}), 0) << state.toStdString();
        const QImage setup(path);
        ASSERT_EQ(setup.size(), QSize(600, 390));
        // The dark ground of the setup window, far from any text.
        const QColor corner = setup.pixelColor(3, 380);
        // Lightness runs from 0 to 255, so the limit accepts a range of dark shades instead of one
        // exact colour.
        EXPECT_LT(corner.lightness(), 60) << state.toStdString();
    }
}

// An exit code of 1 means the app itself reported the failure, as a crash or timeout would give a
// negative number. The missing folder must not be created on the way.
TEST_F(NotebookShotRun, PathInAMissingFolderFails) {
    const QString path = home.file("no-such-folder/shot.png");
    EXPECT_EQ(shoot(path, {}), 1);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QDir(home.file("no-such-folder")).exists());
}

} // namespace
