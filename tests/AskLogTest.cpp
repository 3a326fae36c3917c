/*
 * Checks how a spoken question is recorded: a JSON line is built from its time, call, text,
 * duration and source, then appended to a log file or handed to a script. The tests take these
 * steps one by one, with a temporary home for the files and a fake script that records its
 * arguments. Building the line and finding the current call are checked by their results alone; a
 * failed append or hand-off must also report an error, which is caught through the log sink.
 */
#include "voice/AskLog.h"

#include "platform/Log.h"
#include "support/Fakes.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// 2026-01-01T00:01:01.789Z. The fraction is close to the next second on purpose: the line must cut
// it to 00:01:01, not round it to 00:01:02.
const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'767'225'661'789, Qt::UTC);

// One duration as measured, and the value expected in the log.
struct DurationRow {
    const char* name;
    double seconds;
    double written;
};

class Duration : public testing::TestWithParam<DurationRow> {};

TEST_P(Duration, IsWrittenToTheNearestTenthWithHalvesAwayFromZero) {
    EXPECT_DOUBLE_EQ(AskLog::roundedDuration(GetParam().seconds), GetParam().written);
}

// 2.25 is exact in binary and so a true half: 22.5 tenths become 23, where rounding halves to even
// would give 2.2. 119.96 is 1199.6 tenths, which become 1200.
INSTANTIATE_TEST_SUITE_P(
    AskLog, Duration,
    testing::Values(DurationRow{"HalfGoesUp", 2.25, 2.3}, DurationRow{"UnderAHalfGoesDown", 0.04, 0},
                    DurationRow{"AHalfOfATenth", 0.05, 0.1}, DurationRow{"Whole", 1.0, 1.0},
                    DurationRow{"NearTheLimit", 119.96, 120.0}, DurationRow{"None", 0, 0}),
    [](const testing::TestParamInfo<DurationRow>& info) { return info.param.name; });

TEST(AskLog, ALineIsOneCompactObjectOfExactlyFiveMembers) {
    const QByteArray line = AskLog::line(at, "c-1", "Who said \"ship it\"?\nAnd when?", 2.25, "orb-hold");
    EXPECT_FALSE(line.contains('\n')) << "a line break in the text is escaped";
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // QJsonObject sorts its keys, so this proves which members there are and not the order in
    // which they are written.
    EXPECT_EQ(object.keys(), (QStringList{"at", "call", "duration_s", "source", "text"}));
    EXPECT_EQ(object["at"].toString(), "2026-01-01T00:01:01Z") << "UTC, whole seconds, ending in Z";
    EXPECT_EQ(object["call"].toString(), "c-1");
    EXPECT_EQ(object["text"].toString(), "Who said \"ship it\"?\nAnd when?");
    EXPECT_EQ(object["duration_s"].toDouble(), 2.3);
    EXPECT_EQ(object["source"].toString(), "orb-hold");
}

TEST(AskLog, AnUnpairedSurrogateBecomesAReplacementCharacter) {
    // A high surrogate followed by a space is half a character. The emoji begins with the same
    // high surrogate but has its partner, so it must come through unchanged.
    const QString text = QStringLiteral("Budget ") + QChar(0xD83D) + " review " + QString::fromUtf8("😀");
    const QByteArray line = AskLog::line(at, "", text, 1, "orb-hold");
    // Decoding replaces invalid bytes, so the round trip gives back the same bytes only if they
    // were valid.
    EXPECT_TRUE(QString::fromUtf8(line).toUtf8() == line) << "valid UTF-8";
    EXPECT_EQ(QJsonDocument::fromJson(line).object()["text"].toString(),
              QStringLiteral("Budget ") + QChar(0xFFFD) + " review " + QString::fromUtf8("😀"))
        << "a proper pair stays";
}

// An absent notebook and one with an empty call are separate cases, as are a missing status file
// and one without a usable call. The last field is the expected call id, empty for none.
struct CallRow {
    const char* name;
    std::optional<QString> notebook;
    std::optional<QByteArray> status; // status.json's contents
    const char* call;
};

class CurrentCall : public testing::TestWithParam<CallRow> {};

TEST_P(CurrentCall, PrefersTheNotebooksCallThenTheAgentsThenNone) {
    TempHome home;
    const CallRow& row = GetParam();
    // Without contents no file is written, which makes the row for a missing status.
    if (row.status) home.write("status.json", *row.status);
    const auto notebook = [&]() -> std::optional<QString> { return row.notebook; };
    EXPECT_EQ(AskLog::currentCallID(notebook, home.path()), row.call);
}

// The notebook's call wins unless it is empty. A number as the call, a status cut off in the
// middle and a missing file all end in an empty id rather than an error.
INSTANTIATE_TEST_SUITE_P(AskLog, CurrentCall,
                         testing::Values(CallRow{"NotebookWins", "c-note", R"({"call":"c-agent"})", "c-note"},
                                         CallRow{"AnEmptyNotebookCallFallsThrough", "",
                                                 R"({"call":"c-agent"})", "c-agent"},
                                         CallRow{"AgentsCall", std::nullopt,
                                                 R"({"phase":"listening","call":"c-agent"})", "c-agent"},
                                         CallRow{"AgentsEmptyCall", std::nullopt, R"({"call":""})", ""},
                                         CallRow{"CallNotAString", std::nullopt, R"({"call":7})", ""},
                                         CallRow{"NotJSON", std::nullopt, "{\"call\":\"c-", ""},
                                         CallRow{"NoStatus", std::nullopt, std::nullopt, ""}),
                         [](const testing::TestParamInfo<CallRow>& info) { return info.param.name; });

TEST(AskLog, AppendsKeepEveryEarlierQuestionAndADeletedLogStartsAgain) {
    TempHome home;
    const Log log("private-ask");
    const QString file = home.file("asks.ndjson");
    // The lines are passed without a newline; append adds it, as the contents below show.
    ASSERT_TRUE(AskLog::append(file, R"({"text":"one"})", log));
    ASSERT_TRUE(AskLog::append(file, R"({"text":"two"})", log));
    EXPECT_EQ(readFile(file), "{\"text\":\"one\"}\n{\"text\":\"two\"}\n");
    QFile::remove(file);
    ASSERT_TRUE(AskLog::append(file, R"({"text":"three"})", log));
    EXPECT_EQ(readFile(file), "{\"text\":\"three\"}\n");
}

TEST(AskLog, ALogThatCannotBeOpenedIsReportedAndLeftAlone) {
    TempHome home;
    QStringList errors;
    Log::setSink([&](const QString& category, Log::Level level, const QString& message) {
        if (category == "private-ask" && level == Log::Level::Error) errors << message;
    });
    const QString file = home.file("asks.ndjson");
    // A folder in the file's place makes opening fail whatever the user's permissions are, even
    // for root.
    QDir().mkpath(file + "/earlier"); // not a file at all
    EXPECT_FALSE(AskLog::append(file, R"({"text":"one"})", Log("private-ask")));
    Log::setSink(nullptr);
    EXPECT_TRUE(QDir(file + "/earlier").exists()) << "nothing is replaced";
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("couldn't open the ask log")) << errors[0].toStdString();
}

TEST(AskLog, TheScriptGetsTheLineAsItsOnlyArgument) {
    TempHome home;
    FakeCli script = FakeCli::install(home, "kiv-ask");
    const QByteArray line = AskLog::line(at, "c-1", "one \"two\"\nthree", 1, "orb-hold");
    AskLog::handOff(script.path(), line, Log("private-ask"));
    // The script runs as a separate process, so its record has to be waited for. The quotes and
    // the escaped line break must arrive unchanged in a single argument, with no shell splitting
    // them.
    ASSERT_TRUE(script.waitForCalls(1));
    ASSERT_EQ(script.calls()[0].size(), 1);
    EXPECT_EQ(script.calls()[0][0].toUtf8(), line);
    EXPECT_TRUE(QJsonDocument::fromJson(script.calls()[0][0].toUtf8()).isObject());
}

TEST(AskLog, AMissingScriptIsLogged) {
    TempHome home;
    QStringList errors;
    Log::setSink([&](const QString&, Log::Level level, const QString& message) {
        if (level == Log::Level::Error) errors << message;
    });
    // The sink is removed right after the second call, so both errors have to be logged before
    // handOff returns.
    AskLog::handOff(home.file("bin/kiv-ask"), "{}", Log("private-ask"));
    home.write("bin/kiv-ask", "#!/bin/sh\n"); // there, but not executable
    AskLog::handOff(home.file("bin/kiv-ask"), "{}", Log("private-ask"));
    Log::setSink(nullptr);
    // A script that exists but cannot be executed is reported just like a missing one.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("kiv-ask not found at ")) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith("kiv-ask not found at "));
}

} // namespace
