/*
 * Tests opening links with the real xdg-open and a fake browser that records its arguments. open()
 * returns before the handler has finished, so later failures are visible only in the log, which
 * the fixture collects and waitForError() polls. Settings links take another way, to a settings
 * program looked up in PATH, and must leave the browser alone.
 */
#include "platform/Opener.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/SystemSettings.h"
#include "support/Fakes.h"

#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// xdg-open without a desktop hands URLs to $BROWSER, which the tests point at a fake.
class OpenerTest : public testing::Test {
protected:
    // Saves the variables before changing them. The values are optional, so TearDown can tell one
    // that was unset from one that was empty.
    void SetUp() override {
        for (const char* name :
             {"BROWSER", "DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            saved_.emplace_back(name, Environment::get(name));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            Environment::unset(name);
        Environment::set("BROWSER", browser.path());
        // The mutex is needed because waitForError() sleeps on the test's thread while a message
        // may be logged from another.
        Log::setSink([this](const QString& category, Log::Level level, const QString& message) {
            std::lock_guard lock(mutex_);
            if (category == "workspace" && level == Log::Level::Error) errors_ << message;
        });
    }
    // Child processes have to end first: one that failed later would log into a sink that points
    // at a destroyed fixture.
    void TearDown() override {
        EXPECT_TRUE(waitForNoChildren(10));
        Log::setSink({});
        for (const auto& [name, value] : saved_)
            value ? Environment::set(name, *value) : Environment::unset(name);
    }
    // Looks every 20 ms for up to 10 s. The lock is released before the sleep, or the sink could
    // hardly add the message being waited for.
    bool waitForError(const QString& part) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            {
                std::lock_guard lock(mutex_);
                for (const QString& e : errors_)
                    if (e.contains(part)) return true;
            }
            QThread::msleep(20);
        }
        return false;
    }

    TempHome home;
    FakeCli browser = FakeCli::install(home, "browser");
    std::vector<std::pair<QString, std::optional<QString>>> saved_;
    std::mutex mutex_;
    QStringList errors_;
};

TEST_F(OpenerTest, HandsTheUrlToTheDesktopsHandler) {
    EXPECT_TRUE(Opener::shared().open(QUrl("https://example.org/a?b=c d")));
    ASSERT_TRUE(browser.waitForCalls(1, 10));
    // The space arrives encoded as %20, and the whole URL as a single argument.
    EXPECT_EQ(browser.calls()[0], QStringList({"https://example.org/a?b=c%20d"}));
}

// The fake fails with 1, but the log gives xdg-open's own code, 3. open() has returned true by
// then, since starting the program worked.
TEST_F(OpenerTest, AHandlerThatFailsIsLoggedWhenXdgOpenEnds) {
    browser.setAnswer({}, "", 1);
    EXPECT_TRUE(Opener::shared().open(QUrl("https://example.org/")));
    EXPECT_TRUE(waitForError("xdg-open ended with 3"));
}

TEST_F(OpenerTest, ATextXdgOpenWouldReadAsAnOptionIsRefused) {
    EXPECT_FALSE(Opener::shared().open(QUrl("--manual")));
    EXPECT_FALSE(Opener::shared().open(QUrl()));
    // Gives a program started by mistake the time to record its call.
    QThread::msleep(200);
    EXPECT_TRUE(browser.calls().isEmpty());
}

} // namespace

namespace {

// The privacy settings link opens the desktop's settings program, never the browser.
TEST_F(OpenerTest, SettingsLinksOpenTheDesktopsSettingsOrAreLogged) {
    const QUrl link = SystemSettings::privacyLink("Microphone");
    EXPECT_EQ(link.toString(), "x-desktop-settings:privacy/Microphone");
    const QString path = Environment::value("PATH");
    // A PATH that leads to no folder, so no settings program can be found.
    Environment::set("PATH", home.file("nothing-here"));
    EXPECT_FALSE(Opener::shared().open(link));
    EXPECT_TRUE(waitForError("no desktop settings program"));

    FakeCli settings = FakeCli::install(home, "gnome-control-center");
    // The fake's folder comes first, ahead of any real program of that name.
    Environment::set("PATH", home.file("bin") + ':' + path);
    EXPECT_TRUE(Opener::shared().open(link));
    EXPECT_TRUE(Opener::shared().open(SystemSettings::privacyLink("SpeechRecognition")));
    // PATH is not among the variables TearDown restores, so it is put back before an ASSERT can
    // end the test early.
    Environment::set("PATH", path);
    ASSERT_TRUE(settings.waitForCalls(2));
    const QList<QStringList> calls = settings.calls();
    // Looked up by content, not position, as the two programs may record their calls in either
    // order. The empty list is the speech link: it opens the settings without naming a page.
    EXPECT_TRUE(calls.contains(QStringList{"microphone"}));
    EXPECT_TRUE(calls.contains(QStringList{}));
    EXPECT_TRUE(browser.calls().isEmpty());
}

} // namespace
