/*
 * Checks the parsers that turn an agent's small JSON records and transcript lines into values.
 * Nearly every test is a table whose rows hold raw text and the expected result, with the row's
 * name traced into failures. BootState, AgentInfo and AgentLine give nothing when the essential
 * part is missing, whereas AgentRecord gives a record with defaults. Instants are fixed and in
 * UTC, so results do not depend on the clock or the time zone of the machine.
 */
#include "core/AgentRecords.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

// Handed to the line parser as the time to fall back on. It is 2026-01-01T00:00:00Z, which lets
// the stamps in the rows below be checked by eye.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);

// Turns the records' seconds into an instant with millisecond precision: 1767225600.25 becomes
// 1767225600250 ms. The cast cuts off anything finer.
QDateTime seconds(double s) {
    return QDateTime::fromMSecsSinceEpoch(qint64(s * 1000), Qt::UTC);
}

struct StatusRow {
    const char* name;
    const char* json;
    // Rows that must be refused end here, and the defaults below are then never compared.
    bool parses;
    const char* phase = "";
    const char* detail = "";
    double at = 0;
};

// A text phase and a numeric time are both required, and a time written as a string is refused,
// not converted. The detail is optional and becomes empty if it has another type. Phases are not
// checked against a list, so callers can meet names they do not know.
TEST(BootState, ReadsPhaseAtAndDetailWithDefaults) {
    const StatusRow rows[] = {
        {"phase and numeric at, no detail", R"({"phase":"connecting","at":1767225600})", true, "connecting",
         "", 1767225600},
        {"fractional at and a detail", R"({"phase":"error","at":1767225600.25,"detail":"no wiki"})", true,
         "error", "no wiki", 1767225600.25},
        {"detail of another type is empty", R"({"phase":"listening","at":5,"detail":7})", true, "listening",
         "", 5},
        {"unknown phases are read as text", R"({"phase":"dancing","at":5})", true, "dancing", "", 5},
        {"at given as a string", R"({"phase":"connecting","at":"1767225600"})", false},
        {"no phase", R"({"at":1767225600})", false},
        {"phase not a string", R"({"phase":3,"at":1})", false},
        {"top level is an array", R"([{"phase":"starting","at":1}])", false},
        {"half-written file", R"({"phase":"starti)", false},
        {"empty file", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto state = BootState::parse(row.json);
        // A half-written file is an ordinary input here and has to give nothing rather than a
        // partial state.
        ASSERT_EQ(state.has_value(), row.parses);
        if (!state) continue;
        EXPECT_EQ(state->phase, row.phase);
        EXPECT_EQ(state->detail, row.detail);
        EXPECT_EQ(state->at, seconds(row.at));
        // Parsing sees a single state and knows no earlier one, so the run begins at that state's
        // own time. Carrying an older start forward is the work of runStart.
        EXPECT_EQ(state->startedAt, state->at);
    }
}

// The start of a run is kept from phase to phase while booting, up to and including listening, and
// when listening is written again. With t0 at 100 s and t1 at 200 s, "starting" to "finding_call"
// keeps 100, while "listening" to "wrapping_up" gives 200. The phase "starting" begins a new run
// even if the previous one was "starting" too.
TEST(BootState, RunStartCarriesThroughBootAndRestartsOtherwise) {
    const QDateTime t0 = seconds(100), t1 = seconds(200);
    const auto was = [&](const char* phase) {
        // Sets both times of the earlier state to t0, so a result of t1 means that the run was
        // restarted.
        return std::optional<BootState>(BootState{phase, "", t0, t0});
    };
    struct Row {
        const char* name;
        std::optional<BootState> previous;
        const char* phase;
        QDateTime expected;
    } rows[] = {
        {"first phase ever", std::nullopt, "connecting", t1},
        {"boot phase to boot phase", was("starting"), "finding_call", t0},
        {"last boot phase to listening", was("catching_up"), "listening", t0},
        {"same phase written again", was("listening"), "listening", t0},
        {"listening to wrapping_up", was("listening"), "wrapping_up", t1},
        {"a new starting restarts", was("connecting"), "starting", t1},
        {"starting written again restarts", was("starting"), "starting", t1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BootState::runStart(row.previous, row.phase, t1), row.expected);
    }
}

struct InfoRow {
    const char* name;
    const char* json;
    bool parses;
    const char* id = "";
    const char* sessionId = "";
    // Empty stands for a pid that is missing or unusable, which is different from a pid of 0.
    std::optional<qint32> pid = std::nullopt;
    const char* cwd = "";
    const char* transcript = "";
};

// Only the id is required. The session comes from "session_id" if that key is present, else from
// "sessionId", and falls back to the id. Presence decides, not the value: a null "session_id"
// hides "sessionId":"s2" and gives "a1". An unusable pid is dropped without refusing the record:
// 2147483648 is one more than 32 signed bits can hold, and 4.5 is not rounded. Negative numbers
// pass through, so code that uses the pid has to check the sign itself.
TEST(AgentInfo, ReadsIdentityWithDefaults) {
    const InfoRow rows[] = {
        {"every key", R"({"id":"a1","session_id":"s1","pid":42,"cwd":"/w","transcript":"/t.jsonl"})", true,
         "a1", "s1", 42, "/w", "/t.jsonl"},
        {"no session key gives the id", R"({"id":"a1"})", true, "a1", "a1"},
        {"sessionId when session_id is absent", R"({"id":"a1","sessionId":"s2"})", true, "a1", "s2"},
        {"session_id null wins over sessionId", R"({"id":"a1","session_id":null,"sessionId":"s2"})", true,
         "a1", "a1"},
        {"empty id is accepted", R"({"id":""})", true, "", ""},
        {"pid too large for 32 bits", R"({"id":"a","pid":2147483648})", true, "a", "a"},
        {"largest 32-bit pid", R"({"id":"a","pid":2147483647})", true, "a", "a", 2147483647},
        {"negative pid is kept", R"({"id":"a","pid":-5})", true, "a", "a", -5},
        {"pid as a string", R"({"id":"a","pid":"42"})", true, "a", "a"},
        {"pid with a fraction", R"({"id":"a","pid":4.5})", true, "a", "a"},
        {"cwd and transcript of other types", R"({"id":"a","cwd":1,"transcript":[]})", true, "a", "a"},
        {"no id", R"({"pid":42})", false},
        {"id not a string", R"({"id":42})", false},
        {"not an object", R"("a1")", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto info = AgentInfo::parse(row.json);
        ASSERT_EQ(info.has_value(), row.parses);
        if (!info) continue;
        EXPECT_EQ(info->id, row.id);
        EXPECT_EQ(info->sessionId, row.sessionId);
        EXPECT_EQ(info->pid, row.pid);
        EXPECT_EQ(info->cwd, row.cwd);
        EXPECT_EQ(info->transcript, row.transcript);
    }
}

struct LineRow {
    const char* name;
    const char* line;
    // Empty for a line that must not count as activity, whether it is noise or unreadable.
    std::optional<AgentLine::Kind> kind;
    // Rows that name no time expect the fallback, which covers both a missing and an unusable
    // stamp.
    QDateTime at = now;
};

// 1.5 seconds after the fallback, so a row shows which of the two was used.
const QDateTime stamped = QDateTime::fromMSecsSinceEpoch(1'767'225'601'500, Qt::UTC);

// In a list of blocks the last one that means something decides: text then tool gives Tool, tool
// then text gives Text, and a blank text after a tool changes nothing. Tool results do not count.
// Content given as a plain string counts for the user but not for the assistant. User text is
// judged after leading blanks are skipped, so "  <command-name>" and a skill preamble after a line
// break are still recognised as not typed by a person.
TEST(AgentLine, TellsMeaningfulEntriesApart) {
    using K = AgentLine::Kind;
    // The stamp rows vary the time alone. An offset is converted, so 01:00:01.500+01:00 equals
    // 00:00:01.500Z, and digits beyond milliseconds are dropped. A stamp without a zone could mean
    // several instants, so the fallback is taken and the line still counts.
    const LineRow rows[] = {
        {"user plain text", R"({"type":"user","message":{"content":"what is the budget?"}})", K::User},
        {"assistant plain text", R"({"type":"assistant","message":{"content":"hello"}})", std::nullopt},
        {"user text starting with <",
         R"({"type":"user","message":{"content":"  <command-name>x</command-name>"}})", std::nullopt},
        {"skill preamble", R"({"type":"user","message":{"content":"\n Base directory for this skill: /x"}})",
         std::nullopt},
        {"user blank text", R"({"type":"user","message":{"content":" \n "}})", std::nullopt},
        {"assistant text then tool",
         R"({"type":"assistant","message":{"content":[{"type":"text","text":"ok"},{"type":"tool_use"}]}})",
         K::Tool},
        {"assistant tool then text",
         R"({"type":"assistant","message":{"content":[{"type":"tool_use"},{"type":"text","text":"ok"}]}})",
         K::Text},
        {"assistant text of spaces only",
         R"({"type":"assistant","message":{"content":[{"type":"text","text":"   "}]}})", std::nullopt},
        {"user tool block", R"({"type":"user","message":{"content":[{"type":"tool_use"}]}})", K::Tool},
        {"user text block", R"({"type":"user","message":{"content":[{"type":"text","text":"hi"}]}})",
         K::User},
        {"user tool result only",
         R"({"type":"user","message":{"content":[{"type":"tool_result","content":"x"}]}})", std::nullopt},
        {"later empty text does not undo",
         R"({"type":"assistant","message":{"content":[{"type":"tool_use"},{"type":"text","text":""}]}})",
         K::Tool},
        {"empty block list", R"({"type":"assistant","message":{"content":[]}})", std::nullopt},
        {"other type", R"({"type":"summary","message":{"content":"x"}})", std::nullopt},
        {"no type", R"({"message":{"content":"x"}})", std::nullopt},
        {"message not an object", R"({"type":"user","message":"x"})", std::nullopt},
        {"content missing", R"({"type":"user","message":{}})", std::nullopt},
        {"not JSON", "{\"type\":\"user\",\"mess", std::nullopt},
        {"empty", "", std::nullopt},
        {"stamp with fraction",
         R"({"type":"user","message":{"content":"hi"},"timestamp":"2026-01-01T00:00:01.500Z"})", K::User,
         stamped},
        {"stamp with many fraction digits",
         R"({"type":"user","message":{"content":"hi"},"timestamp":"2026-01-01T00:00:01.500123Z"})", K::User,
         stamped},
        {"stamp without fraction",
         R"({"type":"user","message":{"content":"hi"},"timestamp":"2026-01-01T00:00:01Z"})", K::User,
         stamped.addMSecs(-500)},
        {"stamp with an offset",
         R"({"type":"user","message":{"content":"hi"},"timestamp":"2026-01-01T01:00:01.500+01:00"})", K::User,
         stamped},
        {"stamp without a zone",
         R"({"type":"user","message":{"content":"hi"},"timestamp":"2026-01-01T00:00:01.500"})", K::User, now},
        {"stamp of another type", R"({"type":"user","message":{"content":"hi"},"timestamp":5})", K::User,
         now},
        {"stamp that is no date", R"({"type":"user","message":{"content":"hi"},"timestamp":"yesterday"})",
         K::User, now},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto line = AgentLine::parse(row.line, now);
        // Comparing presence on both sides first is what makes reading row.kind further down
        // valid.
        ASSERT_EQ(line.has_value(), row.kind.has_value());
        if (!line) continue;
        EXPECT_EQ(line->kind, *row.kind);
        EXPECT_EQ(line->at, row.at);
    }
}

TEST(AgentLine, LastFindsTheNewestMeaningfulLine) {
    const QByteArray user = R"({"type":"user","message":{"content":"hi"}})";
    const QByteArray tool = R"({"type":"assistant","message":{"content":[{"type":"tool_use"}]}})";
    const QByteArray noise = R"({"type":"system"})";
    // The newest line may be half written and the one before it noise. Both are passed over, and
    // the tool line wins over the older user line.
    EXPECT_EQ(AgentLine::last(user + "\n" + tool + "\n" + noise + "\n" + "{broken", now),
              (AgentLine{AgentLine::Kind::Tool, now}));
    // The last line counts even without a line break after it.
    EXPECT_EQ(AgentLine::last(tool + "\n" + user, now), (AgentLine{AgentLine::Kind::User, now}));
    // Blank lines at either end are skipped and do not end the search.
    EXPECT_EQ(AgentLine::last("\n\n" + user + "\n\n", now), (AgentLine{AgentLine::Kind::User, now}));
    EXPECT_FALSE(AgentLine::last(noise + "\n" + noise, now));
    EXPECT_FALSE(AgentLine::last("", now));
}

struct RecordRow {
    const char* name;
    const char* json;
    // Filled by position as id, pid, startedAt, listeningAt and lastCallAt, so a field added in
    // between would shift the values in the rows.
    AgentRecord expected;
};

// Each key falls back on its own, so a bad pid leaves the id intact. Broken JSON is different:
// {"id":"a","pid":4 gives a record of defaults, although the id could be read by eye. The result
// does not tell a missing file from an empty object. Unlike in AgentInfo, a pid of 5000000000 is
// kept, so it has to be range-checked before it is used as a process id. A missing startedAt is 0,
// while the other two times are empty.
TEST(AgentRecord, EveryKeyHasItsDefault) {
    const RecordRow rows[] = {
        {"every key",
         R"({"id":"a","pid":42,"startedAt":100.5,"listeningAt":200,"lastCallAt":150})",
         {"a", 42, 100.5, 200.0, 150.0}},
        {"nothing", "{}", {}},
        {"missing file reads as no keys", "", {}},
        {"not an object", "[1,2]", {}},
        {"half-written", R"({"id":"a","pid":4)", {}},
        {"mistyped keys",
         R"({"id":5,"pid":"42","startedAt":"100","listeningAt":true,"lastCallAt":null})",
         {}},
        {"pid beyond 32 bits is kept for the keeper to judge",
         R"({"id":"a","pid":5000000000})",
         {"a", 5000000000LL, 0, std::nullopt, std::nullopt}},
        {"pid with a fraction", R"({"id":"a","pid":1.5})", {"a", 0, 0, std::nullopt, std::nullopt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(AgentRecord::parse(row.json), row.expected);
    }
}

TEST(AgentFiles, ReadsSmallFilesAndRefusesHugeOnes) {
    TempHome home;
    // Starts as true so that the first check proves the flag is cleared on success and not merely
    // left alone.
    bool tooLarge = true;
    EXPECT_EQ(AgentFiles::readSmall(home.write("small.json", "{}"), &tooLarge), QByteArray("{}"));
    EXPECT_FALSE(tooLarge);
    EXPECT_FALSE(AgentFiles::readSmall(home.file("missing.json"), &tooLarge));
    // Both a missing and a huge file give no content, and this flag is what tells them apart.
    EXPECT_FALSE(tooLarge);
    // One byte over the limit, the smallest file that has to be refused.
    const QString big = home.write("big.json", QByteArray(AgentFiles::maxRecordBytes + 1, ' '));
    EXPECT_FALSE(AgentFiles::readSmall(big, &tooLarge));
    EXPECT_TRUE(tooLarge);
}

} // namespace
