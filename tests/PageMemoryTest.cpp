/*
 * Checks the page's memory of newly arrived and unfolded keys, and the keys made for topics. That
 * memory is static and outlives a test, so the fixture clears it before and after and puts in a
 * clock moved by hand.
 */
#include "notebook/PageMemory.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

class PageMemoryTest : public testing::Test {
protected:
    void SetUp() override {
        PageMemory::forgetAll();
        PageMemory::useClock(&clock);
    }
    // The clock is a member of the fixture, so its pointer is withdrawn before the fixture is
    // destroyed.
    void TearDown() override {
        PageMemory::useClock(nullptr);
        PageMemory::forgetAll();
    }
    ManualClock clock;
};

TEST_F(PageMemoryTest, ArrivalIsForgottenAfterTwoSeconds) {
    PageMemory::arrived("a");
    clock.advance(1.9);
    EXPECT_TRUE(PageMemory::isArriving("a"));
    clock.advance(1.1); // drawn 3 s later: no fade-in
    EXPECT_FALSE(PageMemory::isArriving("a"));
}

// A second mark does not restart the two seconds. At exactly 1.0 + 1.0 s the key is already gone.
TEST_F(PageMemoryTest, MarkedTwiceLeavesTwoSecondsAfterTheFirstMark) {
    PageMemory::arrived("a");
    clock.advance(1.0);
    PageMemory::arrived("a");
    clock.advance(1.0);
    EXPECT_FALSE(PageMemory::arriving().contains("a"));
}

TEST_F(PageMemoryTest, ArrivalLastsTwoSecondsWhateverTheWallClockDoes) {
    PageMemory::arrived("back");
    // An age taken from wall time would now be negative, and the key would linger for an hour.
    clock.set(clock.nowMs() - 3600 * 1000); // the clock is set back an hour
    clock.advance(2.0);
    EXPECT_FALSE(PageMemory::isArriving("back"));
    PageMemory::arrived("ahead");
    clock.set(clock.nowMs() + 3600 * 1000);
    EXPECT_TRUE(PageMemory::isArriving("ahead")) << "a jump forward does not cut the fade-in short";
}

TEST_F(PageMemoryTest, SettledKeyLeavesAtOnce) {
    PageMemory::arrived("a");
    PageMemory::arrived("b");
    PageMemory::settled("a");
    EXPECT_EQ(PageMemory::arriving(), QSet<QString>{"b"});
}

TEST_F(PageMemoryTest, Unfolded) {
    PageMemory::setUnfolded("a", true);
    PageMemory::setUnfolded("b", true);
    PageMemory::setUnfolded("b", false);
    EXPECT_EQ(PageMemory::unfolded(), QSet<QString>{"a"});
    EXPECT_TRUE(PageMemory::isUnfolded("a"));
}

// Milliseconds become seconds with trailing zeros dropped but at least one decimal kept: 120 ms
// gives ".12", 0 gives ".0".
TEST(PageMemory, TopicKeys) {
    EXPECT_EQ(PageMemory::topicKey("Intro", QDateTime::fromMSecsSinceEpoch(1767225600000, Qt::UTC)),
              "Intro@1767225600.0");
    EXPECT_EQ(PageMemory::topicKey("Intro", QDateTime::fromMSecsSinceEpoch(1767225600120, Qt::UTC)),
              "Intro@1767225600.12");
    EXPECT_EQ(PageMemory::topicKey("T", QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)), "T@0.0");
}

} // namespace
