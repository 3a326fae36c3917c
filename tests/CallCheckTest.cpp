// The call watcher's decisions over time: rechecks, their spacing and limits, and what settles a call.
#include "model/CallCheck.h"

#include "core/LineBuffer.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <map>

namespace {

const QString callA = QStringLiteral("6f1c2b9e-3d4a-4c8b-9e2f-1a7d5c3b8e40");
const QString callB = QStringLiteral("0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d");

// Active with one person and the last field set, so a check can make it the live call without
// waiting for anything more.
ShownCall active(const QString& id) {
    return {id, "active", {"Ada"}, true};
}
// Nobody is listed and the last field is false, so this answer leads to rechecks unless the same
// call is already live.
ShownCall ringing(const QString& id) {
    return {id, "ringing", {}, false};
}

using Answer = std::function<std::optional<ShownCall>(double elapsed)>;

// One check and every recheck it leads to, run on a manual clock: the times the CLI was asked and the
// live call at the end.
struct Played {
    // Seconds since the first check, which is itself the entry 0.
    QList<double> times;
    std::optional<QString> live;
    // One step for each entry in times, in the same order. The check that sets up an earlier live
    // call is not among them.
    QList<CallChecks::Step> steps;
};

// Keeps due checks in a map ordered by time and moves the clock straight to the earliest, so 90
// seconds of rechecks take no real time. Each check gets the answer for its elapsed time, and a
// recheck it asks for goes back into the map, until none is left.
Played play(const std::optional<QString>& liveBefore, const CheckCounters& first, const Answer& answer) {
    ManualClock clock;
    CallChecks checks(CallChecks::Envs{{"prod", "pavix"}});
    // Makes the earlier call live through an ordinary check, since that is how the checker learns
    // of calls. Its step is dropped so that the recorded run starts with the check under test.
    if (liveBefore) checks.check("prod", active(*liveBefore), {}, clock.now());
    const qint64 start = clock.nowMs();
    std::multimap<qint64, CheckCounters> pending{{start, first}};
    Played run;
    // The limit of 200 keeps a recheck chain that does not end from hanging the test. The longest
    // run expected here has 46 checks.
    while (!pending.empty() && run.times.size() < 200) {
        // The binding copies the entry, so both values stay valid after the entry is erased on the
        // next line. A reference would dangle.
        const auto [due, counters] = *pending.begin();
        pending.erase(pending.begin());
        clock.set(due);
        const double elapsed = double(due - start) / 1000.0;
        run.times.append(elapsed);
        const CallChecks::Step step = checks.check("prod", answer(elapsed), counters, clock.now());
        run.steps.append(step);
        // The counters handed back here go into the next check. They carry the tries that are
        // left, so passing the first counters again would keep the chain from running out.
        if (step.recheck) pending.emplace(step.recheck->due.toMSecsSinceEpoch(), step.recheck->counters);
    }
    run.live = checks.current("prod");
    return run;
}

// The count includes the first check at 0: every(2.0, 46) is 0, 2, up to 90, which is one check
// and 45 rechecks. Whole-number spacings are exact in a double, so the lists can be compared for
// equality.
QList<double> every(double spacing, int count) {
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times.append(i * spacing);
    return times;
}

struct OverTime {
    const char* name;
    std::optional<QString> liveBefore;
    CheckCounters first;
    // Receives the elapsed seconds, which lets a row change the CLI's answer in the middle of a
    // run.
    Answer answer;
    QList<double> times;
    // Empty means that no call may be live at the end, which is a different expectation from the
    // earlier call staying.
    std::optional<QString> liveAfter;
};

// Reading the optional directly relies on this kind asking for a check, and the same holds for the
// two below. The CallEvents test pins that, along with the numbers: 4, 0, 45 here, then 0, 5, 45
// and 0, 0, 45.
const CheckCounters afterStart = *CallEvents::checkFor("call_started");
const CheckCounters afterEnd = *CallEvents::checkFor("call_ended");
const CheckCounters plain = *CallEvents::checkFor("stream_opened");

class CallChecksOverTime : public testing::TestWithParam<OverTime> {};

TEST_P(CallChecksOverTime, AsksTheCLIAtTheseTimesAndSettles) {
    const OverTime& row = GetParam();
    const Played run = play(row.liveBefore, row.first, row.answer);
    EXPECT_EQ(run.times, row.times);
    EXPECT_EQ(run.live, row.liveAfter);
}

// The three counters have their own spacing. Four retries after a start come 3 seconds apart, so a
// call that does not appear is asked for at 0, 3, 6, 9 and 12. Five after an end come 1 second
// apart, and 45 while ringing come 2 seconds apart. A ringing call does not displace another live
// call, even once its rechecks run out, whereas an answer without a call ends the live one as soon
// as no start retries remain.
INSTANTIATE_TEST_SUITE_P(
    Table, CallChecksOverTime,
    testing::Values(OverTime{"RingingNeverAnswered_45RechecksTwoSecondsApart",
                             {},
                             plain,
                             [](double) { return ringing(callA); },
                             every(2.0, 46),
                             {}},
                    OverTime{"RingingBecomesLiveOnFirstActiveRecheck",
                             {},
                             plain,
                             [](double t) { return t < 7 ? ringing(callA) : active(callA); },
                             every(2.0, 5),
                             callA},
                    OverTime{"RingingNeverAnswered_PreviousLiveCallStays", callB, plain,
                             [](double) { return ringing(callA); }, every(2.0, 46), callB},
                    OverTime{"CallStartedBeforeItShows_RetriesThreeSecondsApart",
                             {},
                             afterStart,
                             [](double t) { return t < 7 ? std::nullopt : std::optional(active(callA)); },
                             every(3.0, 4),
                             callA},
                    OverTime{"CallStartedNeverShows_FourRetriesThenNoCall",
                             callB,
                             afterStart,
                             [](double) { return std::nullopt; },
                             every(3.0, 5),
                             {}},
                    OverTime{"CallStartedShowsRinging_GoesOnWithRingingRechecks",
                             {},
                             afterStart,
                             [](double t) {
                                 // At 0 and 3 there is no call, so the start retries apply, 3
                                 // seconds apart. At 6 the call rings and the spacing turns to 2
                                 // seconds: it still rings at 8 and is active at 10. That gives
                                 // the mixed list 0, 3, 6, 8, 10.
                                 if (t < 4) return std::optional<ShownCall>();
                                 return std::optional(t < 10 ? ringing(callA) : active(callA));
                             },
                             QList<double>{0, 3, 6, 8, 10},
                             callA},
                    OverTime{"CallEndedStillShown_FiveRechecksOneSecondApartAndStaysLive", callA, afterEnd,
                             [](double) { return active(callA); }, every(1.0, 6), callA},
                    OverTime{"CallEndedGoneOnSecondRecheck_Ends",
                             callA,
                             afterEnd,
                             [](double t) { return t < 2 ? std::optional(active(callA)) : std::nullopt; },
                             every(1.0, 3),
                             {}},
                    OverTime{"TimedCheckWithoutCall_SettlesAtOnce",
                             callA,
                             plain,
                             [](double) { return std::nullopt; },
                             QList<double>{0},
                             {}},
                    OverTime{"LiveCallShownRinging_StaysLiveWithoutRecheck", callA, plain,
                             [](double) { return ringing(callA); }, QList<double>{0}, callA},
                    OverTime{"ActiveCallReplacesLiveOne", callB, plain, [](double) { return active(callA); },
                             QList<double>{0}, callA}),
    [](const testing::TestParamInfo<OverTime>& info) { return std::string(info.param.name); });

// The step names the call that went away both when nothing follows it and when another call takes
// over. A listener can thus finish the old call without remembering its id.
TEST(CallChecks, EndAndReplaceNameTheCallThatEnded) {
    const Played ended = play(callA, plain, [](double) { return std::nullopt; });
    ASSERT_EQ(ended.steps.size(), 1);
    EXPECT_TRUE(ended.steps[0].changed);
    EXPECT_EQ(ended.steps[0].ended, callA);
    EXPECT_EQ(ended.steps[0].liveCall, std::nullopt);

    const Played replaced = play(callB, plain, [](double) { return active(callA); });
    EXPECT_EQ(replaced.steps[0].ended, callB);
    EXPECT_EQ(replaced.steps[0].liveCall, callA);

    const Played unchanged = play(callA, plain, [](double) { return active(callA); });
    // Settled and changed are separate: this answer is final, yet the live call is the same as
    // before, so there is nothing to announce.
    EXPECT_TRUE(unchanged.steps[0].settled);
    EXPECT_FALSE(unchanged.steps[0].changed);
}

TEST(CallChecks, RingingRechecksExhaustedChangeNothing) {
    const Played run = play({}, plain, [](double) { return ringing(callA); });
    // This covers all 46 steps, including the last one, where the rechecks have run out. Giving up
    // on a ringing call must not pass for a decision that there is no call.
    for (const CallChecks::Step& step : run.steps) {
        EXPECT_FALSE(step.settled);
        EXPECT_FALSE(step.people.has_value());
    }
    // Without a further recheck the chain stops here, which is also what ends the loop in play.
    EXPECT_FALSE(run.steps.back().recheck.has_value());
}

TEST(CallChecks, PeopleReportedOnlyWhenTheNamesChange) {
    ManualClock clock;
    CallChecks checks(CallChecks::Envs{{"prod", "pavix"}});
    const ShownCall first{callA, "active", {"Ada", "Grace"}, true};
    // The first names are reported because none were known before. The same answer again, on the
    // next line, reports nothing.
    EXPECT_EQ(checks.check("prod", first, {}, clock.now()).people, first.people);
    EXPECT_EQ(checks.check("prod", first, {}, clock.now()).people, std::nullopt);
    ShownCall reordered = first;
    // The names are compared as an ordered list, so the same two people in another order count as
    // a change.
    reordered.people = {"Grace", "Ada"};
    EXPECT_EQ(checks.check("prod", reordered, {}, clock.now()).people, reordered.people);
}

// Several builds can each have a live call, but the file names one. The order of this list
// decides, not which call began first: prod comes before staging.
TEST(CallChecks, LiveCallFileNamesTheFirstBuildInWatchOrder) {
    ManualClock clock;
    CallChecks checks(
        CallChecks::Envs{{"prod", "pavix"}, {"staging", "pavix-staging"}, {"dev", "pavix-dev"}});
    checks.check("staging", active(callB), {}, clock.now());
    EXPECT_EQ(checks.liveCallFile(), (QPair<QString, QString>{"staging", callB}));
    // Prod went live later and still takes over the file, while staging keeps its own live call
    // underneath.
    checks.check("prod", active(callA), {}, clock.now());
    EXPECT_EQ(checks.liveCallFile(), (QPair<QString, QString>{"prod", callA}));
    EXPECT_EQ(checks.current("staging"), callB);
    // Once prod has no call, the file falls back to staging's call, which stayed live all along
    // and needs no new check.
    checks.check("prod", std::nullopt, {}, clock.now());
    EXPECT_EQ(checks.liveCallFile(), (QPair<QString, QString>{"staging", callB}));
    checks.check("staging", std::nullopt, {}, clock.now());
    EXPECT_EQ(checks.liveCallFile(), std::nullopt);
}

// ---- what the CLI's answers mean

struct ShowRow {
    const char* name;
    // Exit status of the CLI. Anything but 0 in the table means no call, even when the output
    // holds a well-formed id.
    int status;
    QByteArray out;
    // What the separate state query would say. It counts just when the answer lists no usable
    // participants.
    bool stateSaysConnected;
    std::optional<ShownCall> expected;
    // Defaults to false so that rows need to mention it just where an id is refused rather than
    // merely absent.
    bool badId = false;
};

class CallShowAnswers : public testing::TestWithParam<ShowRow> {};

TEST_P(CallShowAnswers, Read) {
    const ShowRow& row = GetParam();
    bool badId = false;
    // The state query goes in as a function, so the reader can ask it when the participants do not
    // settle the matter. The first row returns false from it and still expects a connected call,
    // because the people listed outweigh it.
    const auto shown = CallAnswers::shown(
        row.status, row.out, [&] { return row.stateSaysConnected; }, &badId);
    EXPECT_EQ(shown, row.expected);
    EXPECT_EQ(badId, row.badId);
}

// Built from callA, which stands higher in this same file and is therefore initialised first.
const QByteArray idA = callA.toUtf8();

INSTANTIATE_TEST_SUITE_P(
    Table, CallShowAnswers,
    testing::Values(
        ShowRow{"ActiveWithNames", 0,
                R"({"id":")" + idA +
                    R"(","state":"active","participants":[{"full_name":" Ada\t"},{"full_name":"Grace"}]})",
                false, ShownCall{callA, "active", {"Ada", "Grace"}, true}},
        ShowRow{"StateMissingReadsActive", 0,
                R"({"id":")" + idA + R"(","participants":[{"full_name":"Ada"}]})", false,
                ShownCall{callA, "active", {"Ada"}, true}},
        ShowRow{"BlankNamesStillConnected", 0,
                R"({"id":")" + idA + R"(","participants":[{"full_name":"  "},{"id":3}]})", false,
                ShownCall{callA, "active", {}, true}},
        ShowRow{"NoParticipantsAsksTheStateQuery", 0, R"({"id":")" + idA + R"(","participants":[]})", false,
                ShownCall{callA, "active", {}, false}},
        ShowRow{"ParticipantsNotAllObjectsCountAsNone", 0,
                R"({"id":")" + idA + R"(","participants":[{"full_name":"Ada"},7]})", true,
                ShownCall{callA, "active", {}, true}},
        ShowRow{"FailingQueryIsNoCall", 1, R"({"id":")" + idA + R"("})", true, std::nullopt},
        ShowRow{"NotAnObjectIsNoCall", 0, "no current call", true, std::nullopt},
        ShowRow{"Id35IsNoCall", 0, R"({"id":")" + idA.left(35) + R"("})", true, std::nullopt},
        ShowRow{"Id37IsNoCall", 0, R"({"id":")" + idA + R"(0"})", true, std::nullopt},
        ShowRow{"PathInIdIsRefused", 0, R"({"id":"../../../../../../../../../../etc/pw"})", true,
                std::nullopt, true},
        ShowRow{"ControlCharacterInIdIsRefused", 0, R"({"id":")" + idA.left(35) + R"(\u0001"})", true,
                std::nullopt, true}),
    [](const testing::TestParamInfo<ShowRow>& info) { return std::string(info.param.name); });

struct StateRow {
    const char* name;
    int status;
    QByteArray out;
    bool connected;
};

class StateRawAnswers : public testing::TestWithParam<StateRow> {};

TEST_P(StateRawAnswers, Read) {
    EXPECT_EQ(CallAnswers::connected(GetParam().status, GetParam().out), GetParam().connected);
}

// The answer leans towards connected: a failed query, garbage or a null call all read as true.
// False needs a clear sign, either a current call without a room or a room that is connecting.
// Even then a started_at in the call makes it true.
INSTANTIATE_TEST_SUITE_P(
    Table, StateRawAnswers,
    testing::Values(StateRow{"Connecting", 0, R"({"current_call":{"room":{"state":"connecting"}}})", false},
                    StateRow{"OtherRoomState", 0, R"({"current_call":{"room":{"state":"joined"}}})", true},
                    StateRow{"NoRoom", 0, R"({"current_call":{}})", false},
                    StateRow{"EmptyRoom", 0, R"({"current_call":{"room":{}}})", true},
                    StateRow{"StartedWhileConnecting", 0,
                             R"({"current_call":{"started_at":17,"room":{"state":"connecting"}}})", true},
                    StateRow{"NoCurrentCall", 0, R"({"current_call":null})", true},
                    StateRow{"QueryFails", 1, "", true}, StateRow{"Garbage", 0, "<html>", true}),
    [](const testing::TestParamInfo<StateRow>& info) { return std::string(info.param.name); });

TEST(CallEvents, KindsAndTheChecksTheyAskFor) {
    // A type that is a string wins over status; the number 5 is passed over and status is used.
    // Reading the wrong alternative of the variant throws, so a line taken for a problem fails the
    // test too.
    EXPECT_EQ(std::get<QString>(CallEvents::kind(R"({"type":5,"status":"call_started"})")), "call_started");
    EXPECT_EQ(std::get<QString>(CallEvents::kind(R"({"type":"call_ended","status":"x"})")), "call_ended");
    EXPECT_EQ(std::get<CallEvents::LineProblem>(CallEvents::kind("%%% not json")),
              CallEvents::LineProblem::NotJSONObject);
    EXPECT_EQ(std::get<CallEvents::LineProblem>(CallEvents::kind("[1,2]")),
              CallEvents::LineProblem::NotJSONObject);
    EXPECT_EQ(std::get<CallEvents::LineProblem>(CallEvents::kind(R"({"type":1})")),
              CallEvents::LineProblem::NoKind);

    // In order, the counters are tries left for a call to appear, to disappear and to stop
    // ringing.
    EXPECT_EQ(CallEvents::checkFor("call_started"), (CheckCounters{4, 0, 45}));
    EXPECT_EQ(CallEvents::checkFor("call_ended"), (CheckCounters{0, 5, 45}));
    EXPECT_EQ(CallEvents::checkFor("user_joined"), (CheckCounters{0, 0, 45}));
    EXPECT_EQ(CallEvents::checkFor("stream_opened"), (CheckCounters{0, 0, 45}));
    // An empty optional means no check at all. That differs from 0, 0, 45 above, which still asks
    // once.
    EXPECT_EQ(CallEvents::checkFor("shared_content_changed"), std::nullopt);
}

TEST(LineBuffer, CutsChunksIntoLinesAndDropsOverlongOnes) {
    LineBuffer lines(16);
    EXPECT_TRUE(lines.append("{\"a\":").isEmpty());
    // The line is joined from two chunks and returned without its newline. The four bytes of the
    // next line stay behind as pending.
    EXPECT_EQ(lines.append("1}\n{\"b\""), QList<QByteArray>{"{\"a\":1}"});
    EXPECT_EQ(lines.pending(), 4);
    // The rest of the "b" line pushes it past the limit: it goes whole, up to its newline.
    EXPECT_EQ(lines.append(QByteArray(40, 'x')), QList<QByteArray>{});
    // The 4 pending bytes and 40 more already passed the limit of 16, so the y bytes up to the
    // newline belong to the dropped line. Reading resumes after it, and the empty line at the end
    // is kept as an empty entry.
    EXPECT_EQ(lines.append(QByteArray(40, 'y') + "\nok\n\n"), (QList<QByteArray>{"ok", ""}));
    // Counts lines, not chunks: the overlong line arrived in three pieces and counts once.
    EXPECT_EQ(lines.dropped(), 1);
    EXPECT_EQ(lines.pending(), 0);
}

} // namespace
