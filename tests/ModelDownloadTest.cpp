/*
 * Covers the path from a download command's output to what the user is told: single JSON lines,
 * the percentage, the failure texts, and whole runs of a child process. For the runs, the fixture
 * writes a shell script, starts it and collects what the handlers receive under a mutex. It blocks
 * until the ending arrives, and only then do the tests compare the collected lines and the ending.
 */
#include "setup/ModelDownload.h"

#include "support/QtPrint.h"
#include "support/TempHome.h"

#include <QStringList>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using Line = ModelDownload::Line;

// An empty optional means the line gave no usable value, which is different from a progress of 0.
struct LineCase {
    const char* name;
    const char* text;
    Line::Kind kind;
    std::optional<double> progress;
    std::optional<QString> modelName;
    const char* error;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

const LineCase lineCases[] = {
    {"progress", R"({"id": "p", "name": "Parakeet", "progress": 0.42})", Line::Kind::Progress, 0.42,
     "Parakeet", ""},
    {"noProgress", R"({"id": 7, "name": "Big"})", Line::Kind::Progress, std::nullopt, "Big", ""},
    {"emptyNameKeepsTheOld", R"({"id": "p", "name": "", "progress": 1})", Line::Kind::Progress, 1.0,
     std::nullopt, ""},
    {"progressNotANumber", R"({"id": "p", "progress": "half"})", Line::Kind::Progress, std::nullopt,
     std::nullopt, ""},
    {"clampedAbove", R"({"id": "p", "progress": 7.5})", Line::Kind::Progress, 1.0, std::nullopt, ""},
    {"clampedBelow", R"({"id": "p", "progress": -2})", Line::Kind::Progress, 0.0, std::nullopt, ""},
    {"errorWinsOverId", R"({"id": "p", "error": "disk full"})", Line::Kind::Error, std::nullopt, std::nullopt,
     "disk full"},
    {"errorNotText", R"({"error": 5})", Line::Kind::Ignored, std::nullopt, std::nullopt, ""},
    {"otherObject", R"({"status": "ok"})", Line::Kind::Ignored, std::nullopt, std::nullopt, ""},
    {"notJson", "downloading...", Line::Kind::Ignored, std::nullopt, std::nullopt, ""},
    {"array", "[1]", Line::Kind::Ignored, std::nullopt, std::nullopt, ""},
};

class LineTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineTest, ReadsOneLine) {
    const Line line = ModelDownload::parse(GetParam().text);
    EXPECT_EQ(line.kind, GetParam().kind);
    EXPECT_EQ(line.progress, GetParam().progress);
    EXPECT_EQ(line.name, GetParam().modelName);
    EXPECT_EQ(line.error, QString::fromUtf8(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(ModelDownload, LineTest, testing::ValuesIn(lineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModelDownload, PercentIsTheWholePartClampedToAHundred) {
    EXPECT_EQ(ModelDownload::percent(0.42), 42);
    EXPECT_EQ(ModelDownload::percent(0.999), 99);
    EXPECT_EQ(ModelDownload::percent(1), 100);
    // In floating point 0.29 * 100 falls just below 29, so plain truncation would give 28.
    EXPECT_EQ(ModelDownload::percent(0.29), 29);
    // Far outside the range of int, so it has to be limited before any conversion.
    EXPECT_EQ(ModelDownload::percent(1e300), 100);
    EXPECT_EQ(ModelDownload::percent(-1), 0);
    EXPECT_EQ(ModelDownload::percent(std::nan("")), 0);
}

TEST(ModelDownload, FailureTextsAndTheUnsupportedCli) {
    // The error is cut to 160 characters; an empty one is replaced by a stock sentence, as the
    // next check shows.
    EXPECT_EQ(ModelDownload::failureText("Parakeet", QString(300, 'x')),
              "Couldn't download Parakeet: " + QString(160, 'x'));
    EXPECT_EQ(ModelDownload::failureText("Big", ""), "Couldn't download Big: Pavix stopped the download.");
    EXPECT_TRUE((ModelDownload::Ending{1, "Error: Unknown command \"model\"", false}.unsupported()));
    EXPECT_TRUE((ModelDownload::Ending{2, "unknown flag: --wait", false}.unsupported()));
    // Progress shows that the command was understood, so the same wording no longer means an
    // unsupported CLI.
    EXPECT_FALSE((ModelDownload::Ending{1, "unknown command", true}.unsupported()))
        << "after a progress line";
    EXPECT_FALSE((ModelDownload::Ending{1, "network down", false}.unsupported()));
}

// Real child processes: what a CLI writes reaches the handlers whole and in order.
class DownloadRun : public testing::Test {
protected:
    // Runs the script as the CLI and waits for its end; the script is free to ignore the
    // arguments.
    ModelDownload::Ending run(const QByteArray& script) {
        const QString cli = temp.write("pavix", "#!/bin/sh\n" + script, true);
        ModelDownload::Handlers handlers;
        handlers.progress = [this](const Line& line) {
            std::lock_guard lock(mutex);
            // Missing values show as -1 and "-", so one string records both what came and what
            // didn't.
            seen << QString::number(line.progress.value_or(-1)) + ' ' + line.name.value_or("-");
        };
        handlers.ended = [this](const ModelDownload::Ending& ending) {
            std::lock_guard lock(mutex);
            result = ending;
            // Notified with the lock held: the waiter can't see the result, return and let the
            // fixture be destroyed while the notification is still under way.
            done.notify_all();
        };
        ModelDownload::start(cli, {"capture", "model", "download", "parakeet"}, handlers);
        std::unique_lock lock(mutex);
        // The predicate also covers an ending that arrives before the wait begins. After 20
        // seconds the check fails and a default ending is returned, so a hung child can't block
        // the test forever.
        EXPECT_TRUE(done.wait_for(lock, std::chrono::seconds(20), [this] { return result.has_value(); }));
        return result.value_or(ModelDownload::Ending{});
    }
    TempHome temp;
    std::mutex mutex;
    std::condition_variable done;
    std::optional<ModelDownload::Ending> result;
    // The tests read this without the lock after run returns, which relies on no progress call
    // following the ending.
    QStringList seen;
};

TEST_F(DownloadRun, SplitAndJoinedLinesAreAllReadAndTheLastOneNeedsNoNewline) {
    // The pause cuts the first JSON line inside a key, so the reader must hold the fragment until
    // the rest arrives. The last error has no newline and must still be read at exit, where it
    // replaces the first.
    const auto ending = run(
        R"(printf '{"id":1,"progr'; sleep 0.2; printf 'ess":0.25}\n{"id":1,"progress":0.5}\n{"id":1,"name":"P2"}\n'
printf '{"error":"first"}\n{"error":"second"}'
exit 4
)");
    EXPECT_EQ(seen, (QStringList{"0.25 -", "0.5 -", "-1 P2"}));
    EXPECT_EQ(ending.status, 4);
    EXPECT_EQ(ending.message, "second");
    EXPECT_TRUE(ending.progressSeen);
}

TEST_F(DownloadRun, MuchStandardErrorDoesNotStallTheCliAndComesFirstInTheMessage) {
    // Two million bytes overfill a pipe's buffer. If standard error weren't drained during the
    // run, the child would block on writing and never exit.
    const auto ending = run(R"(head -c 2000000 /dev/zero | tr '\0' 'e' >&2
printf '{"error":"late"}\n'
echo ' tail' >&2
exit 1
)");
    EXPECT_EQ(ending.status, 1);
    EXPECT_TRUE(ending.message.startsWith("eeee"));
    EXPECT_TRUE(ending.message.endsWith(" late")) << "the error line follows the standard error";
    // The six extra characters leave room for the appended error text and the space before it.
    EXPECT_LE(ending.message.size(), ModelDownload::errorKept + 6);
    EXPECT_FALSE(ending.progressSeen);
}

} // namespace
