/*
 * Runs the platform layer against real threads, files and process exits. The logging tests feed
 * format strings through the renderer and the message sink. The dispatch tests post blocks to
 * serial, main and global queues and then wait, with a time limit, for their effects. The rest
 * write a property list, a desktop entry, a JSON file or a variable and read it back through the
 * platform classes. The log sink and the environment belong to the whole process and several files
 * lie at fixed names, so most of these tests undo what they set before they end.
 */
#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <future>
#include <gtest/gtest.h>

namespace {

// Log::render takes a va_list because a variadic call can't hand its "..." on to another one. The
// result is kept in a local so that va_end runs before the return, as each va_start requires.
QString render(bool showPrivate, const char* format, ...) {
    va_list args;
    va_start(args, format);
    QString text = Log::render(format, args, showPrivate);
    va_end(args);
    return text;
}

} // namespace

TEST(Log, PublicArgumentsShowAndPrivateOnesAreHidden) {
    EXPECT_EQ(render(false, "%{public}s: capture start failed: %{public}s", "prod", "exit 3"),
              "prod: capture start failed: exit 3");
    // Without the public mark the whole argument is replaced, whatever it holds. With showPrivate
    // set, the same unmarked %s and %d come out in full.
    EXPECT_EQ(render(false, "recap failed: %s", "secret words"), "recap failed: <private>");
    EXPECT_EQ(render(true, "recap failed: %s (%d)", "secret words", 7), "recap failed: secret words (7)");
    // "%%" gives one percent sign and uses up no argument. "%ld" reads a long, hence 100L: a plain
    // int would have the wrong type for it.
    EXPECT_EQ(render(false, "%{public}d%% of %{public}ld", 50, 100L), "50% of 100");
    // 2.25 is exact in binary, so one decimal is a true tie and goes to the even digit: 2.2, not
    // 2.3.
    EXPECT_EQ(render(false, "%{public}.1f s", 2.25), "2.2 s");
}

TEST(Log, SinkSeesRenderedMessages) {
    QStringList seen;
    Log::setSink([&](const QString& category, Log::Level, const QString& message) {
        seen << category + ": " + message;
    });
    Log("call-watcher").info("%{public}s joined, id %s", "Ada", "42");
    // The plain form does not read its text as a format, so the stray "% v" and the "%s" without
    // an argument come through unchanged, under the category "default".
    Log::plain("100% verbatim %s");
    // The sink holds a reference to the local list, so it has to go before the test returns; a
    // later message would otherwise write to a dead object.
    Log::setSink(nullptr);
    EXPECT_EQ(seen, QStringList({"call-watcher: Ada joined, id <private>", "default: 100% verbatim %s"}));
}

TEST(Dispatch, SerialQueueRunsInOrderAndHonoursDelays) {
    Dispatch::SerialQueue queue("org.pavix.kiv.test");
    std::vector<int> order;
    // Posted first but due after 50 ms, so it has to come last: the delay decides its place, while
    // the two plain blocks keep their posting order.
    queue.asyncAfter(0.05, [&] { order.push_back(3); });
    queue.async([&] { order.push_back(1); });
    queue.async([&] { order.push_back(2); });
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 2000) {
        bool done = false;
        // The vector is read in a block on the queue itself, so the read can't overlap a push_back
        // by the worker. Capturing locals by reference works because sync returns only after its
        // block has run.
        queue.sync([&] { done = order.size() == 3; });
        if (done) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    bool onQueue = false;
    queue.sync([&] { onQueue = queue.isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(Dispatch, SerialQueueDestroyedByItsOwnBlockDropsTheRestSafely) {
    // The worker goes on after the block that deleted its queue returns; it must not touch the queue.
    auto* queue = new Dispatch::SerialQueue("org.pavix.kiv.test-self");
    std::atomic<bool> laterRan = false;
    std::promise<void> destroyed;
    queue->async([&] {
        // Both later blocks are posted from inside the running block. The queue is serial, so
        // neither can start before the delete two lines below.
        queue->async([&] { laterRan = true; });
        queue->asyncAfter(0.01, [&] { laterRan = true; });
        delete queue;
        destroyed.set_value();
    });
    ASSERT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // Ten times the 10 ms delay of the timed block, so it would have run by now had it outlived
    // the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(laterRan);
}

// The worker waits for a timed block while the queue goes, taking the timed blocks with it (the sanitizer
// build sees a wait that reads its deadline from a freed block).
TEST(Dispatch, SerialQueueDestroyedWhileItsWorkerWaitsForATimedBlock) {
    // Whether the worker has reached its wait when the queue goes is a matter of timing, so the
    // test repeats it a hundred times. The 10 s delay means that the block never falls due, and
    // the 1 ms sleep lets the worker get to the wait.
    for (int i = 0; i < 100; ++i) {
        auto queue = std::make_unique<Dispatch::SerialQueue>("org.pavix.kiv.test.timed");
        queue->asyncAfter(10, [] {});
        QThread::msleep(1);
        queue.reset();
    }
}

TEST(Dispatch, MainQueueRunsBlocksOnTheMainThread) {
    std::atomic<bool> ran = false;
    Dispatch::global(Dispatch::QoS::Default).async([&] {
        Dispatch::main().async([&] { ran = QThread::currentThread() == qApp->thread(); });
    });
    QElapsedTimer timer;
    timer.start();
    // Blocks for the main queue run only when this thread handles events, so the loop has to keep
    // processing them; just sleeping here would leave the posted block waiting until the limit.
    while (!ran && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ran);
}

// The process ends while a global queue runs a block: the block finishes before the statics it may use go,
// and one that does not return in time does not hold up the end, which keeps the status.
TEST(DispatchDeathTest, TheEndOfTheProcessWaitsForRunningGlobalBlocksForAWhile) {
    // The threadsafe style starts the test program afresh for the child instead of only forking. A
    // fork copies just the calling thread, which is no good once queues have threads of their own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Dispatch::global(Dispatch::QoS::Utility).async([] {
                // The parent's call to end comes after about 50 ms and this block prints after 300
                // ms, so the text can appear only if the exit waits for it.
                QThread::msleep(300);
                std::fputs("the running block finished\n", stderr);
            });
            QThread::msleep(50);
            std::exit(Dispatch::finishBeforeExit(5));
        },
        testing::ExitedWithCode(5), "the running block finished");

    QElapsedTimer ended;
    ended.start();
    EXPECT_EXIT(
        {
            Dispatch::global(Dispatch::QoS::Default).async([] { QThread::sleep(60); });
            QThread::msleep(50);
            std::exit(Dispatch::finishBeforeExit(6));
        },
        testing::ExitedWithCode(6), "");
    // The block sleeps for 60 s, so staying below 20 s shows that the wait has a limit of its own.
    EXPECT_LT(ended.elapsed(), 20'000) << "a block that never returns does not hold up the end";
}

TEST(Dispatch, ThreadNamesFitLinuxLimit) {
    // Linux allows a thread name 15 characters and a closing null. The first name has 20 and is
    // cut after "st"; "speech-1234abcd" has exactly 15 and stays whole.
    EXPECT_EQ(Dispatch::threadName("call-watcher-staging"), "call-watcher-st");
    EXPECT_EQ(Dispatch::threadName("speech-1234abcd"), "speech-1234abcd");
}

TEST(Defaults, ValuesAndFramesSurviveAndForeignSuitesAreRead) {
    Defaults defaults("org.pavix.kiv.test-defaults");
    // Clears what an earlier run may have stored, so that the next line really sees the fallback.
    defaults.remove("notebookDocked");
    EXPECT_TRUE(defaults.boolValue("notebookDocked", true));
    defaults.set("notebookDocked", false);
    // A second object of the same name finds the value, so it is not held by the first object
    // alone. The fallback is true here, so false can come only from the store.
    EXPECT_FALSE(Defaults("org.pavix.kiv.test-defaults").boolValue("notebookDocked", true));
    defaults.setFrame("KivNotebook", QRect(10, 20, 300, 400));
    EXPECT_EQ(defaults.frame("KivNotebook"), QRect(10, 20, 300, 400));
    EXPECT_FALSE(defaults.frame("KivDebug").has_value());

    TempHome home;
    // This suite is written by hand as a JSON file named after it, the way another program would
    // leave it, and is then read through the ordinary class.
    const QString path = Defaults::configHome() + "/org.pavix.staging.json";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"automaticallyCaptureCalls": true})");
    file.close();
    EXPECT_TRUE(Defaults("org.pavix.staging").boolValue("automaticallyCaptureCalls"));
    QFile::remove(path);
}

TEST(Bundle, ReadsInfoPlistAndFindsInstalledApplications) {
    TempHome home;
    // The nested dictionary repeats CFBundleIdentifier with another value; only the keys of the
    // outermost dictionary may count. The boolean element has no text of its own and is read as
    // "true".
    home.write("Apps/PavixStaging.app/Contents/Info.plist", R"(<?xml version="1.0"?>
<plist version="1.0"><dict>
  <key>CFBundleIdentifier</key><string>org.pavix.staging</string>
  <key>LSUIElement</key><true/>
  <key>Nested</key><dict><key>CFBundleIdentifier</key><string>wrong</string></dict>
  <key>NSMicrophoneUsageDescription</key><string>Questions</string>
</dict></plist>)");
    const auto bundle = Bundle::open(home.file("Apps/PavixStaging.app"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->identifier(), "org.pavix.staging");
    EXPECT_EQ(bundle->info("LSUIElement"), "true");
    EXPECT_EQ(bundle->info("NSMicrophoneUsageDescription"), "Questions");
    EXPECT_FALSE(Bundle::open(home.file("Apps/Missing.app")));

    const QString apps = Environment::value("XDG_DATA_HOME") + "/applications";
    TempHome entries;
    QDir().mkpath(apps);
    QFile entry(apps + "/org.pavix.staging.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The second group has a Path as well. Only the one under [Desktop Entry] names the
    // application, so a reader that ignored the group headings would end up with /nowhere.
    entry.write(("[Desktop Entry]\nType=Application\nName=Pavix Staging\nPath=" +
                 home.file("Apps/PavixStaging.app") + "\n[Desktop Action x]\nPath=/nowhere\n")
                    .toUtf8());
    entry.close();
    EXPECT_EQ(Workspace::applicationPath("org.pavix.staging"), home.file("Apps/PavixStaging.app"));
    EXPECT_FALSE(Workspace::applicationPath("org.pavix.dev"));
    // The identifier becomes part of a file name, so one that climbs out of the applications
    // folder must find nothing.
    EXPECT_FALSE(Workspace::applicationPath("../org.pavix.staging"));
    QFile::remove(apps + "/org.pavix.staging.desktop");
}

TEST(Environment, StoreIsWhatChildrenGet) {
    // The value itself contains "=", so whoever splits a snapshot entry has to split at the first
    // one: name KIV_TEST_VALUE, value "a=b c".
    Environment::set("KIV_TEST_VALUE", "a=b c");
    EXPECT_EQ(Environment::get("KIV_TEST_VALUE"), "a=b c");
    EXPECT_TRUE(Environment::snapshot().contains("KIV_TEST_VALUE=a=b c"));
    Environment::unset("KIV_TEST_VALUE");
    EXPECT_FALSE(Environment::get("KIV_TEST_VALUE"));
}
