/*
 * Checks a bounded memo that computes a value on the first request for a text and returns the
 * stored one afterwards. One test counts the computations up to and past the limit, the other
 * calls a single memo from eight threads.
 */
#include "text/TextMemo.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

TEST(TextMemo, MakesEachValueOnceUntilFull) {
    TextMemo<int> memo(512);
    int made = 0;
    const auto valueOf = [&](int key) {
        return memo.value(QString::number(key), [&] {
            ++made;
            return key * 2;
        });
    };
    for (int key = 0; key < 512; ++key)
        EXPECT_EQ(valueOf(key), key * 2);
    // The second pass must be served from the memo, so the count of computations stays at 512.
    for (int key = 0; key < 512; ++key)
        EXPECT_EQ(valueOf(key), key * 2);
    EXPECT_EQ(made, 512);
    EXPECT_EQ(memo.count(), 512);

    // The 513th text empties the memo before it is stored; a text seen before is made again.
    EXPECT_EQ(valueOf(1000), 2000);
    EXPECT_EQ(memo.count(), 1);
    EXPECT_EQ(valueOf(7), 14);
    EXPECT_EQ(made, 514);
    EXPECT_EQ(memo.count(), 2);
}

TEST(TextMemo, ServesManyThreadsAtOnce) {
    TextMemo<QString> memo(64);
    std::atomic<bool> wrong = false;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back(QThread::create([&memo, &wrong, t] {
            for (int i = 0; i < 5000; ++i) {
                // 7 and 100 share no factor, so each thread walks through all 100 keys. That
                // exceeds the limit of 64 and forces the memo to empty itself while other threads
                // use it.
                const auto key = QString::number((i * 7 + t) % 100);
                if (memo.value(key, [&] { return "v" + key; }) != "v" + key) wrong = true;
            }
        }));
        threads.back()->start();
    }
    for (auto& thread : threads)
        thread->wait();
    EXPECT_FALSE(wrong);
    EXPECT_LE(memo.count(), 64);
}
