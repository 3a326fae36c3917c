/*
 * Feeds hand-built Inputs to the functions that choose the header's state, work text, idle line
 * and titles, and compares the results with exact values. In the main table a row's setup edits a
 * default Inputs, and the same object then goes to agentState, notebookWork and notebookIdle, so a
 * row shows how the three answers fit together for one situation. The time is passed in as a fixed
 * value, which lets rows sit one second either side of a limit. Titles and word cutting have their
 * own tests below.
 */
#include "model/HeaderStatus.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace HeaderStatus;

// Readable failures: the texts, not their bytes.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Fixed so that ages are exact: with the real clock, a row at 599 s could slip over its 600 s
// limit while the test runs.
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'767'225'600, Qt::UTC);
// Works in milliseconds, so fractions count: ago(0.5) is 500 ms before now. A larger number means
// an older time.
QDateTime ago(double seconds) {
    return now.addMSecs(-qint64(seconds * 1000));
}

// The age comes before the detail here, unlike in the struct, so that rows without a detail can
// leave it out. The last field stays empty.
Inputs::Boot boot(const QString& phase, double age, const QString& detail = {}) {
    return {phase, detail, ago(age), {}};
}
Inputs::Line line(Inputs::Line::Kind kind, double age) {
    return {kind, ago(age)};
}

// A call still running: the log's call id "c1" is also among the calls. Rows that set logCall but
// leave calls empty describe a call that has ended.
Inputs liveWithCall() {
    Inputs in;
    in.live = true;
    in.calls = {{"prod", "c1"}};
    in.logCall = "c1";
    return in;
}

// One situation and its three expected answers. The setup receives a fresh Inputs, so it names
// just the fields that matter; work is nullopt when there is no work text to show.
struct Row {
    const char* name;
    std::function<void(Inputs&)> setup;
    AgentState state;
    std::optional<QString> work;
    IdleLine idle;
};

class StatusTexts : public testing::TestWithParam<Row> {};

TEST_P(StatusTexts, StateWorkAndIdleLine) {
    const Row& row = GetParam();
    Inputs in;
    // The three checks read the same Inputs, so a change that moves one answer but not the others
    // shows up in the same row.
    row.setup(in);
    EXPECT_EQ(agentState(in, now), row.state);
    EXPECT_EQ(notebookWork(in, now), row.work);
    EXPECT_EQ(notebookIdle(in, now), row.idle);
}

using Kind = Inputs::Line::Kind;

// Several rows form pairs around a time limit, and the limit itself is already too old: connecting
// counts at 599 s but not at 600 s, a status line at 119 s but not at 120 s, a tool call at 44 s
// but not at 45 s. An error shows at 30 s and is gone at 61 s. Move both rows of a pair when a
// limit changes.
const Row rows[] = {
    {"ClaudeMissingFailsWhateverTheAgentSays",
     [](Inputs& in) {
         in = liveWithCall();
         // Checked ahead of the boot phase: the fresh "listening" set next would otherwise give
         // Listening, as ListeningDuringCall shows.
         in.claudeMissing = true;
         in.boot = boot("listening", 1);
     },
     AgentState::Failed,
     std::nullopt,
     {"Kiv needs Claude Code. Set it up, then leave and rejoin the call.", false}},
    {"NoStatusInPreview", [](Inputs&) {}, AgentState::Idle, std::nullopt, {"Not in a call", true}},
    {"NoStatusLiveWithoutCalls",
     [](Inputs& in) { in.live = true; },
     AgentState::Idle,
     std::nullopt,
     {"Not in a call", false}},
    {"Connecting599sIsBooting",
     [](Inputs& in) { in.boot = boot("connecting", 599); },
     AgentState::Booting,
     "Joining the call",
     {"Getting ready", true}},
    {"Connecting600sIsIdle",
     [](Inputs& in) { in.boot = boot("connecting", 600); },
     AgentState::Idle,
     std::nullopt,
     {"Not in a call", true}},
    {"CatchingUpLabel",
     [](Inputs& in) { in.boot = boot("catching_up", 5); },
     AgentState::Booting,
     "Catching up on the call so far",
     {"Getting ready", true}},
    {"ListeningDuringCall",
     [](Inputs& in) {
         in = liveWithCall();
         // Far beyond the 600 s after which "connecting" is dropped: during a call, listening is
         // still believed at 3000 s.
         in.boot = boot("listening", 3000);
     },
     AgentState::Listening,
     std::nullopt,
     {"Listening", true}},
    {"ListeningStagedWithoutCall",
     [](Inputs& in) {
         in.live = true;
         in.boot = boot("listening", 1);
         // Lets "listening" count although there is no call. Without this flag a live Inputs with
         // no calls is Idle, as in the next row.
         in.bootIsStaged = true;
     },
     AgentState::Listening,
     std::nullopt,
     {"Listening", true}},
    {"ListeningLiveAfterTheCallEnded",
     [](Inputs& in) {
         in.live = true;
         // With no running calls, a remembered log call turns "Not in a call" into "The call is
         // over", and the one-second-old "listening" no longer counts.
         in.logCall = "c1";
         in.boot = boot("listening", 1);
     },
     AgentState::Idle,
     std::nullopt,
     {"The call is over", false}},
    {"Error30sShowsItsDetail",
     [](Inputs& in) { in.boot = boot("error", 30, "The wiki could not be read"); },
     AgentState::Failed,
     std::nullopt,
     {"The wiki could not be read", false}},
    {"Error61sIsIdle",
     [](Inputs& in) { in.boot = boot("error", 61, "gone"); },
     AgentState::Idle,
     std::nullopt,
     {"Not in a call", true}},
    {"ErrorWithoutDetail",
     [](Inputs& in) { in.boot = boot("error", 30); },
     AgentState::Failed,
     std::nullopt,
     {"Something stopped the agent.", false}},
    {"WrappingUp100sAfterTheCall",
     [](Inputs& in) {
         in.live = true;
         in.logCall = "c1";
         // Wrapping up leaves the state Idle and shows in the idle line alone. At 100 s it hides
         // "The call is over"; at 900 s, in the next row, that text is back.
         in.boot = boot("wrapping_up", 100);
     },
     AgentState::Idle,
     std::nullopt,
     {"Updating your wiki", true}},
    {"WrappingUp900sAfterTheCall",
     [](Inputs& in) {
         in.live = true;
         in.logCall = "c1";
         in.boot = boot("wrapping_up", 900);
     },
     AgentState::Idle,
     std::nullopt,
     {"The call is over", false}},
    {"RecordingWithNothingHeard",
     [](Inputs& in) { in.askPhase = Inputs::AskPhase::Recording; },
     AgentState::Idle,
     "Go ahead. Pavix is muted; nobody on the call hears this.",
     {"Not in a call", true}},
    {"RecordingTextBeatsAFreshStatusLine",
     [](Inputs& in) {
         in.askPhase = Inputs::AskPhase::Recording;
         in.askTranscript = "what did we decide";
         // One second old, so it would be shown by itself; the words being recorded take
         // precedence over it.
         in.logStatus = Inputs::Status{"Looking up the contract", ago(1)};
     },
     AgentState::Idle,
     "what did we decide",
     {"Not in a call", true}},
    {"StartingMicrophone",
     [](Inputs& in) { in.askPhase = Inputs::AskPhase::Starting; },
     AgentState::Idle,
     "Opening the microphone…",
     {"Not in a call", true}},
    {"StatusLine119sIsShown",
     [](Inputs& in) {
         in.logStatus = Inputs::Status{"Checking the numbers", ago(119)};
     },
     AgentState::Idle,
     "Checking the numbers",
     {"Not in a call", true}},
    {"StatusLine120sIsNot",
     [](Inputs& in) {
         in.logStatus = Inputs::Status{"Checking the numbers", ago(120)};
     },
     AgentState::Idle,
     std::nullopt,
     {"Not in a call", true}},
    {"ReplyAfterTheStatusLineHidesIt",
     [](Inputs& in) {
         in.logStatus = Inputs::Status{"Checking the numbers", ago(10)};
         in.lastLine = line(Kind::Text, 5);
     },
     AgentState::Idle,
     std::nullopt,
     {"Not in a call", true}},
    {"ToolCallAfterTheStatusLineKeepsIt",
     [](Inputs& in) {
         in.logStatus = Inputs::Status{"Checking the numbers", ago(10)};
         // Newer than the status line, as in the row above, but a tool call does not end it. The
         // status also wins over the plain "Researching" that a 5 s old tool call gives without
         // one.
         in.lastLine = line(Kind::Tool, 5);
     },
     AgentState::Idle,
     "Checking the numbers",
     {"Not in a call", true}},
    {"NewerQueuedQuestionAfterAnAnsweredOne",
     [](Inputs& in) {
         // The answered question is passed over although it comes first in the list. The queued
         // one has ten words and is cut after seven, hence "for the…".
         in.inFlight = {{"who owns the budget", "answered"},
                        {"what is the launch date for the new pricing page", "queued"}};
     },
     AgentState::Idle,
     "Researching: what is the launch date for the…",
     {"Not in a call", true}},
    {"QuestionBeatsABootLabel",
     [](Inputs& in) {
         in.boot = boot("starting", 1);
         // Two words are under the limit of seven, so the text keeps its odd spacing. The question
         // replaces the boot label in the work text, while state and idle line still follow the
         // boot.
         in.inFlight = {{"  short   question ", "running"}};
     },
     AgentState::Booting,
     "Researching:   short   question ",
     {"Getting ready", true}},
    {"ToolCall44sWithoutTopic",
     [](Inputs& in) { in.lastLine = line(Kind::Tool, 44); },
     AgentState::Idle,
     "Researching",
     {"Not in a call", true}},
    {"ToolCall44sWithTopic",
     [](Inputs& in) {
         in.lastLine = line(Kind::Tool, 44);
         // The topic is only added to the text after a colon; the row above shows that the tool
         // call counts without one.
         in.currentTopic = "Pricing";
     },
     AgentState::Idle,
     "Researching: Pricing",
     {"Not in a call", true}},
    {"ToolCall45sIsOver",
     [](Inputs& in) { in.lastLine = line(Kind::Tool, 45); },
     AgentState::Idle,
     std::nullopt,
     {"Not in a call", true}},
    {"UserLineIsNoResearch",
     [](Inputs& in) { in.lastLine = line(Kind::User, 1); },
     AgentState::Idle,
     std::nullopt,
     {"Not in a call", true}},
};

INSTANTIATE_TEST_SUITE_P(HeaderStatus, StatusTexts, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) {
                             // Googletest needs these names to be unique and free of spaces and
                             // punctuation, which is why the rows are named in one run of letters
                             // and digits.
                             return std::string(info.param.name);
                         });

// A nullopt title means there are no names to build one from, which leaves the choice of a
// fallback to the caller.
struct TitleRow {
    const char* name;
    QStringList names;
    std::optional<QString> title;
};

class CallTitles : public testing::TestWithParam<TitleRow> {};

TEST_P(CallTitles, FirstNamesUnlessTheyClash) {
    EXPECT_EQ(callTitle(GetParam().names), GetParam().title);
}

// A name is cut to its first word unless another name starts with the same word. With "X One", "X
// Two" and "Y Three" the two X names stay whole while the third still becomes "Y". A name of
// spaces alone has no first word and is kept as it is.
const TitleRow titleRows[] = {
    {"NoNames", {}, std::nullopt},
    {"One", {"X One"}, "Call with X"},
    {"Two", {"X One", "Y Two"}, "Call with X and Y"},
    {"ClashKeepsFullNames", {"X One", "X Two", "Y Three"}, "Call with X One, X Two and Y"},
    {"ClashIsCaseSensitive", {"x One", "X Two"}, "Call with x and X"},
    {"SpacesOnlyIsItsOwnWord", {"   ", "Ann Lee"}, "Call with " + QString("   ") + " and Ann"},
    {"LeadingSpacesDropped", {"  Ann  Lee", "Bo"}, "Call with Ann and Bo"},
};

INSTANTIATE_TEST_SUITE_P(HeaderStatus, CallTitles, testing::ValuesIn(titleRows),
                         [](const testing::TestParamInfo<TitleRow>& info) {
                             return std::string(info.param.name);
                         });

TEST(HeaderStatus, NotebookTitleFallsBackToTheLogTitleThenTheCall) {
    Inputs in;
    EXPECT_EQ(notebookTitle(in), "No call");
    in.logCall = "c1";
    EXPECT_EQ(notebookTitle(in), "On a call");
    // The call is known but its list of people is empty, so no title comes from names and the log
    // title is used.
    in.people = {{"c1", {}}};
    in.logTitle = "Weekly sync";
    EXPECT_EQ(notebookTitle(in), "Weekly sync");
    in.people = {{"c1", {"Ann Lee", "Bo Chen"}}, {"c2", {"Zed"}}};
    EXPECT_EQ(notebookTitle(in), "Call with Ann and Bo");
    // Names are looked up by the log's call id. "c3" has no entry, so the names of "c1" and "c2"
    // must not leak into the title.
    in.logCall = "c3";
    EXPECT_EQ(notebookTitle(in), "Weekly sync");
}

TEST(HeaderStatus, FirstWordsCutsOnlyLongTexts) {
    // Ten words with a limit of seven: the first seven remain and the ellipsis follows without a
    // space.
    EXPECT_EQ(firstWords("one two three four five six seven eight nine ten", 7),
              "one two three four five six seven…");
    // Exactly seven words are not cut, and the double space survives because the text is returned
    // unchanged.
    EXPECT_EQ(firstWords("one  two three four five six seven", 7), "one  two three four five six seven");
    // Once a text is cut, its words are joined by single spaces and the leading space goes: three
    // words with a limit of two give "a b…".
    EXPECT_EQ(firstWords(" a   b  c ", 2), "a b…");
    EXPECT_EQ(firstWords("", 7), "");
}

} // namespace
