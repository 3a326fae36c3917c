/*
 * Checks the reader that follows a growing log: it hands over whole lines with their offsets,
 * holds back an unfinished end, and starts over when the file no longer holds what was read. The
 * Feed cases push chunks straight in, while the TailFile cases go through read on a real file and
 * look at the status it returns. Collected keeps its lines across a restart, so a line handed over
 * twice shows up twice. After a Restarted status the cases read again before they check the lines.
 */
#include "notebook/LogTail.h"

#include "platform/Log.h"
#include "support/TempHome.h"

#include <QFile>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct Collected {
    QList<QByteArray> lines;
    QList<quint64> ends;
    // The returned lambda keeps a pointer to this object, so the Collected must stay in place for
    // as long as the handler is used. A view does not own its bytes, so each line is copied before
    // the handler returns.
    LogTail::LineHandler handler() {
        return [this](QByteArrayView line, quint64 end) {
            lines.append(line.toByteArray());
            ends.append(end);
        };
    }
};

struct FeedRow {
    const char* name;
    std::vector<const char*> chunks;
    QList<QByteArray> lines;
    // Bytes held back for want of a newline: "x" gives 1, "tail without end" gives 16.
    qsizetype pending;
};

const FeedRow feedRows[] = {
    {"wholeLines", {"a\nbb\n"}, {"a", "bb"}, 0},
    {"lineSplitAcrossChunks", {"{\"ty", "pe\":1", "}\nx"}, {"{\"type\":1}"}, 1},
    {"noTrailingNewlineEver", {"a\n", "tail without end"}, {"a"}, 16},
    {"emptyLinesAreLines", {"\n\n"}, {"", ""}, 0},
    {"newlineAloneEndsAHeldLine", {"held", "\n"}, {"held"}, 0},
};

class Feed : public testing::TestWithParam<FeedRow> {};

TEST_P(Feed, CutsWholeLinesAndHoldsTheRest) {
    LogTail tail;
    Collected got;
    for (const char* chunk : GetParam().chunks)
        tail.feed(chunk, got.handler());
    EXPECT_EQ(got.lines, GetParam().lines);
    EXPECT_EQ(tail.pending(), GetParam().pending);
}

INSTANTIATE_TEST_SUITE_P(Rows, Feed, testing::ValuesIn(feedRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Feed, LineEndsAreFileOffsets) {
    LogTail tail;
    Collected got;
    tail.feed("ab\nc", got.handler());
    tail.feed("d\n", got.handler());
    // An end is the offset just past the newline, counted from the start of the file: "ab\n" ends
    // at 3 and "cd\n" at 6, although it came in two chunks.
    EXPECT_EQ(got.ends, (QList<quint64>{3, 6}));
    EXPECT_EQ(tail.offset(), 6u);
}

class TailFile : public testing::Test {
protected:
    void SetUp() override {
        path = home.file("calls/x/notebook.jsonl");
        // The file exists but is empty, so a case can append right away; the missing-file case
        // removes it itself.
        home.write("calls/x/notebook.jsonl", "");
    }
    void append(const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    // The default budget is 1 MiB, more than the small cases write, so one call can take in what
    // is there.
    LogTail::Result read(qint64 budget = 1 << 20) { return tail.read(path, budget, got.handler()); }

    TempHome home;
    QString path;
    LogTail tail;
    Collected got;
};

TEST_F(TailFile, SplitLineIsHandedOnceWhenWhole) {
    append("{\"a\":1}\n{\"b\":");
    EXPECT_EQ(read().status, LogTail::Status::Read);
    EXPECT_EQ(got.lines, QList<QByteArray>{"{\"a\":1}"});
    // The held "{\"b\":" is not news: without further bytes in the file the read is idle, and the
    // half line waits for its end.
    EXPECT_EQ(read().status, LogTail::Status::Idle);
    append("2}\n");
    read();
    EXPECT_EQ(got.lines, (QList<QByteArray>{"{\"a\":1}", "{\"b\":2}"}));
}

TEST_F(TailFile, MissingFileChangesNothing) {
    QFile::remove(path);
    EXPECT_EQ(read().status, LogTail::Status::Missing);
    EXPECT_EQ(tail.offset(), 0u);
}

TEST_F(TailFile, TruncatedFileStartsOver) {
    append("one\ntwo\n");
    read();
    QFile f(path);
    ASSERT_TRUE(f.resize(0));
    append("3\n");
    // The tail stands at offset 8 and the file now holds 2 bytes, so its size alone shows that it
    // was cut.
    EXPECT_EQ(read().status, LogTail::Status::Restarted);
    read();
    EXPECT_EQ(got.lines, (QList<QByteArray>{"one", "two", "3"}));
}

TEST_F(TailFile, ReplacedFileStartsOverEvenWhenLonger) {
    append("one\n");
    read();
    const QString other = home.write("calls/x/other", "first\nsecond\n");
    // The rename puts a different file under the same path. Its 13 bytes are more than the 4
    // already read, so by size alone it would look like plain growth.
    ASSERT_EQ(std::rename(other.toLocal8Bit().constData(), path.toLocal8Bit().constData()), 0);
    EXPECT_EQ(read().status, LogTail::Status::Restarted);
    read();
    EXPECT_EQ(got.lines, (QList<QByteArray>{"one", "first", "second"}));
}

// The same file (same inode) rewritten between two reads and grown past the old offset: the bytes
// before that offset are no longer the ones read, so the tail starts over.
struct RewriteRow {
    const char* name;
    QByteArray before;
    QByteArray after;
    QList<QByteArray> lines; // handed in all, both reads and any restart
};

// In changedInTheHeldLine "aaaa" is expected twice: "bbbb" was read but still held, its last byte
// changed, and the restart hands over the file from the top. In rewrittenLongAgo the new file has
// 1001 + 1501 = 2502 bytes against 2001 read, so it looks like growth. The rows with an identical
// beginning expect no line twice, since what was read is still there.
const RewriteRow rewriteRows[] = {
    {"truncatedAndRegrown", "{\"n\":1}\n", "{\"n\":2}\n{\"n\":3}\n", {"{\"n\":1}", "{\"n\":2}", "{\"n\":3}"}},
    {"changedInTheHeldLine", "aaaa\nbbbb", "aaaa\nbbbc\nmore\n", {"aaaa", "aaaa", "bbbc", "more"}},
    {"rewrittenLongAgo",
     QByteArray(2000, 'x') + "\n",
     QByteArray(1000, 'y') + "\n" + QByteArray(1500, 'z') + "\n",
     {QByteArray(2000, 'x'), QByteArray(1000, 'y'), QByteArray(1500, 'z')}},
    {"appendedAfterAnIdenticalRewrite", "same\n", "same\nnext\n", {"same", "next"}},
    {"rewrittenToTheSameSize", "{\"n\":1}\n", "{\"n\":2}\n", {"{\"n\":1}", "{\"n\":2}"}},
    {"rewrittenToTheSameBytes", "same\n", "same\n", {"same"}},
};

class Rewrite : public TailFile, public testing::WithParamInterface<RewriteRow> {};

TEST_P(Rewrite, StartsOverWhenWhatWasReadIsGone) {
    const RewriteRow& row = GetParam();
    append(row.before);
    read();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Emptied and refilled through one open file, which keeps the inode. No read falls in between,
    // so the tail meets just the finished content.
    ASSERT_TRUE(f.resize(0));
    ASSERT_EQ(f.write(row.after), row.after.size());
    f.close();
    // A restart needs a further read to go on, and the loop ends at the first other status. A row
    // without a restart leaves it after one call.
    while (read().status == LogTail::Status::Restarted) {
    }
    EXPECT_EQ(got.lines, row.lines);
    EXPECT_EQ(tail.offset(), quint64(row.after.size()));
}

INSTANTIATE_TEST_SUITE_P(Rows, Rewrite, testing::ValuesIn(rewriteRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TailFile, ReadsAtMostTheBudgetPerCall) {
    // Two lines of 1001 bytes make 2002. The first call stops at 600, inside the first line, so a
    // line has to be put together across calls, and at least four calls are needed.
    append(QByteArray(1000, 'x') + "\n" + QByteArray(1000, 'y') + "\n");
    const auto first = read(600);
    EXPECT_TRUE(first.more);
    EXPECT_EQ(tail.offset(), 600u);
    while (read(600).more) {
    }
    EXPECT_EQ(got.lines.size(), 2);
    EXPECT_EQ(tail.offset(), 2002u);
}

TEST_F(TailFile, HugeLineIsSkippedAndLoggedOnce) {
    int logged = 0;
    // The sink refers to a local counter, so it has to be taken out again before the case ends.
    Log::setSink([&](const QString&, Log::Level level, const QString& message) {
        if (level == Log::Level::Error && message.contains("longer than")) ++logged;
    });
    append("before\n");
    const QByteArray block(4 << 20, 'z');
    for (int i = 0; i < 5; ++i)
        append(block); // 20 MiB without a newline
    append("\nafter\n");
    // While the huge line passes, the held part may exceed maxLine by no more than one budget, so
    // memory stays bounded however long the line grows.
    while (read(4 << 20).more)
        EXPECT_LE(tail.pending(), LogTail::maxLine + (4 << 20));
    Log::setSink(nullptr);
    EXPECT_EQ(got.lines, (QList<QByteArray>{"before", "after"}));
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(tail.pending(), 0);
}

TEST_F(TailFile, IdleReadIsOneSystemCall) {
    append("a\n");
    read();
    // Just after a change the first idle look also compares the last bytes read; after that, a look.
    QThread::msleep(150);
    EXPECT_EQ(read().status, LogTail::Status::Idle);
    // The counter is a running total, so the difference around a single read is what counts.
    const quint64 before = LogTail::systemCalls();
    EXPECT_EQ(read().status, LogTail::Status::Idle);
    EXPECT_EQ(LogTail::systemCalls() - before, 1u);
}

TEST(ReadSmall, WholeFileOrNothing) {
    TempHome home;
    const QString path = home.write("current", "abc\n");
    EXPECT_EQ(LogTail::readSmall(path, 10), QByteArray("abc\n"));
    // Four bytes against a limit of 3 give nothing at all, not the first three.
    EXPECT_FALSE(LogTail::readSmall(path, 3));
    EXPECT_FALSE(LogTail::readSmall(home.file("missing"), 10));
    // An empty file gives an empty value, whereas a missing one gives none.
    EXPECT_EQ(LogTail::readSmall(home.write("empty", ""), 10), QByteArray());
}

} // namespace
