// The recap runner: how often the script runs while lines arrive (on a manual clock), what its answers
// become, which answers are dropped, and the real script's command line with hostile ids and paths.
#include "voice/Recap.h"

#include "platform/Clock.h"
#include "platform/Log.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <gtest/gtest.h>
#include <map>

namespace {

const QString callA = QStringLiteral("3b0c7a52-9d1e-4f6a-8c2b-5e4d3a2f1b07");
const QString callB = QStringLiteral("0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d");

// A recap on a manual clock whose timers and script runs the test plays out itself.
class Paced : public testing::Test {
protected:
    // One launch of the script. It stays under way until the test calls its answer, so the test
    // decides when a run ends and with what.
    struct Run {
        double at;
        std::optional<Recap::Source> source;
        std::function<void(QByteArray)> answer;
    };

    // Built on first use. The hooks read the fixture's members at each call, so a test may set
    // refuse after the recap exists.
    Recap& recap() {
        if (!recap_) {
            Recap::Setup setup;
            setup.clock = &clock;
            setup.after = [this](double seconds, std::function<void()> block) {
                // Keyed by due time in milliseconds, with 0.5 added to round to the nearest: 15 s
                // set at the start falls due exactly 15000 ms after it.
                timers.emplace(clock.nowMs() + qint64(seconds * 1000 + 0.5), std::move(block));
            };
            setup.launch = [this](int seconds, const std::optional<Recap::Source>& source,
                                  std::function<void(QByteArray)> answer) -> std::optional<QString> {
                EXPECT_EQ(seconds, 60);
                // A returned text means the launch failed and nothing was started; nullopt means a
                // run is under way and its answer will follow.
                if (refuse) return refuse;
                runs.push_back({elapsed(), source, std::move(answer)});
                return std::nullopt;
            };
            recap_ = std::make_unique<Recap>(60, setup);
        }
        return *recap_;
    }

    double elapsed() const { return double(clock.nowMs() - start) / 1000.0; }

    // Moves the clock on to `seconds` after the start, firing the timers that fall due on the way.
    void advanceTo(double seconds) {
        const qint64 until = start + qint64(seconds * 1000 + 0.5);
        // The first entry is read afresh each time round, so a timer set by a block still fires in
        // this pass if it falls due by then.
        while (!timers.empty() && timers.begin()->first <= until) {
            auto block = std::move(timers.begin()->second);
            // The clock stands at the timer's own due time while its block runs, so a run set for
            // 15 s is noted at 15 even when the test jumps from 5 to 40. The entry is erased
            // before the call, since the block may add timers.
            clock.set(timers.begin()->first);
            timers.erase(timers.begin());
            block();
        }
        clock.set(until);
    }

    // What the model does with each finished line of a call.
    void heard(const QString& env, const QString& call) {
        Recap& r = recap();
        // Just the call id is compared, so a line with the same call from another env leaves the
        // source as it is.
        if (!r.source() || r.source()->second != call) r.callChanged(env, call);
        r.dirty = true;
        r.pump(false);
    }

    QList<double> startTimes() const {
        QList<double> times;
        for (const Run& run : runs)
            times << run.at;
        return times;
    }

    ManualClock clock;
    // Read from clock when the fixture is built, so it has to stay declared after it.
    const qint64 start = clock.nowMs();
    std::multimap<qint64, std::function<void()>> timers;
    std::vector<Run> runs;
    std::optional<QString> refuse;
    // Declared last and so destroyed first, while the clock and lists its hooks use still exist.
    std::unique_ptr<Recap> recap_;
};

} // namespace

// The first line starts a run at once. The lines up to 14 s are gathered into the run at 15, and
// those from 15 to 20 into the one at 30, so 21 lines make three runs.
TEST_F(Paced, ALineEverySecondRunsAtMostEveryFifteenSecondsWithOneTrailingRun) {
    std::size_t answered = 0;
    for (int second = 0; second <= 20; ++second) {
        advanceTo(second);
        // Each run answers two seconds after it started; lines keep coming meanwhile.
        if (answered < runs.size() && runs[answered].at + 2 <= second)
            runs[answered++].answer(R"({"body":"gist"})");
        heard("prod", callA);
    }
    advanceTo(60);
    while (answered < runs.size())
        runs[answered++].answer(R"({"body":"gist"})");
    // Another minute without lines, to show that no timer is left that would start a fourth run.
    advanceTo(120);
    EXPECT_EQ(startTimes(), (QList<double>{0, 15, 30}));
    EXPECT_EQ(runs.front().source, Recap::Source("prod", callA));
    ASSERT_TRUE(recap().summary());
    EXPECT_EQ(recap().summary()->body, "gist");
    EXPECT_FALSE(recap().running());
}

TEST_F(Paced, LinesDuringARunWaitForItsAnswer) {
    heard("prod", callA);
    // Past the 15 s spacing, so what holds the next lines back is the unanswered run alone.
    advanceTo(20);
    heard("prod", callA);
    heard("prod", callA);
    EXPECT_EQ(runs.size(), 1u) << "nothing starts while a run is under way";
    EXPECT_TRUE(recap().running());
    runs[0].answer(R"({"body":"first"})");
    EXPECT_EQ(startTimes(), (QList<double>{0, 20})) << "the answer lets the waiting lines run at once";
}

TEST_F(Paced, OpeningThePopoverRunsAtOnceOnlyWithoutASummary) {
    heard("prod", callA);
    // An error answer sets the problem and leaves no summary, which is what makes the popover ask
    // again below.
    runs[0].answer(R"({"error":"The agent is still catching up."})");
    ASSERT_EQ(recap().problem(), "The agent is still catching up.");
    advanceTo(3);
    // No summary: the popover marks it dirty and a run starts within the 15 s.
    recap().dirty = !recap().summary();
    recap().pump(true);
    ASSERT_EQ(startTimes(), (QList<double>{0, 3}));
    recap().pump(true);
    EXPECT_EQ(runs.size(), 2u) << "not while one is running";
    runs[1].answer(R"({"body":"now"})");
    EXPECT_EQ(recap().problem(), std::nullopt);
    advanceTo(5);
    // There is a summary now, so this sets dirty to false and the urgent pump finds nothing to do.
    recap().dirty = !recap().summary();
    recap().pump(true);
    advanceTo(60);
    EXPECT_EQ(runs.size(), 2u) << "with a summary and no new lines nothing starts";
}

TEST_F(Paced, ACallChangeMidRunDropsTheLateAnswer) {
    heard("prod", callA);
    runs[0].answer(R"({"body":"about A"})");
    // More than 15 s after the first start, so the next line launches its run directly, and that
    // run is still unanswered when the call changes.
    advanceTo(16);
    heard("prod", callA);
    ASSERT_EQ(runs.size(), 2u);
    recap().callChanged("prod", callB);
    EXPECT_EQ(recap().summary(), std::nullopt) << "the summary clears at once";
    EXPECT_TRUE(recap().running()) << "the run for the earlier call goes on";
    // This answer belongs to the call its run was started for. It ends the run, but its body must
    // not appear under callB.
    runs[1].answer(R"({"body":"late news of A"})");
    EXPECT_FALSE(recap().running());
    EXPECT_EQ(recap().summary(), std::nullopt);
    EXPECT_EQ(recap().source(), Recap::Source("prod", callB));
}

TEST_F(Paced, TheSameCallFromAnotherBuildChangesNothingAndACallChangeCancelsTheTrailingRun) {
    heard("prod", callA);
    runs[0].answer(R"({"body":"gist"})");
    recap().callChanged("dev", callA);
    EXPECT_EQ(recap().source(), Recap::Source("prod", callA));
    EXPECT_TRUE(recap().summary());
    advanceTo(5);
    heard("prod", callA); // schedules the trailing run at 15 s
    recap().callChanged("prod", std::nullopt);
    EXPECT_EQ(recap().source(), std::nullopt);
    // The timer hook offers no way to cancel, so the block set for 15 s still fires here and must
    // start nothing.
    advanceTo(40);
    EXPECT_EQ(runs.size(), 1u);
    recap().callChanged("prod", std::nullopt);
    recap().dirty = true;
    recap().pump(true);
    EXPECT_EQ(runs.size(), 1u) << "no call, no run";
}

TEST_F(Paced, AScriptThatCannotStartIsAProblemAndKeepsTheSummary) {
    heard("prod", callA);
    runs[0].answer(R"({"body":"gist"})");
    refuse = "kiv-recap not found";
    advanceTo(20);
    heard("prod", callA);
    // The refusal comes back from the launch itself, so the recap is idle again as soon as the
    // line is heard, with no answer to wait for.
    EXPECT_FALSE(recap().running());
    EXPECT_EQ(recap().problem(), "kiv-recap not found");
    ASSERT_TRUE(recap().summary());
    EXPECT_EQ(recap().summary()->body, "gist");
}

// Below 120 seconds the text counts seconds, from there on whole minutes with the rest cut off:
// 119 gives "119s", 150 gives "2m".
TEST(Recap, LabelsAndSpans) {
    struct Row {
        int seconds;
        const char* label;
        const char* span;
    };
    for (const Row& row :
         {Row{60, "60s", "60 seconds"}, Row{119, "119s", "119 seconds"}, Row{120, "2m", "2 minutes"},
          Row{150, "2m", "2 minutes"}, Row{600, "10m", "10 minutes"}}) {
        Recap recap(row.seconds,
                    Recap::Setup{nullptr, nullptr, [](auto, auto&, auto) { return std::nullopt; }});
        EXPECT_EQ(recap.label(), row.label) << row.seconds;
        EXPECT_EQ(recap.span(), row.span) << row.seconds;
    }
}

// A JSON object gives its error text or else a summary, whose body is empty if "body" is missing
// or not a string. An array, empty output or plain text gives the fixed problem text.
TEST(Recap, Answers) {
    // A fixed time handed to outcome, so that whole summaries can be compared.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);
    struct Row {
        const char* name;
        QByteArray answer;
        Recap::Outcome outcome;
    };
    const Row rows[] = {
        {"Body", R"({"body":"- one\n- two"})", Recap::Summary{"- one\n- two", now}},
        {"EmptyBody", R"({"body":""})", Recap::Summary{"", now}},
        {"Neither", R"({"other":1})", Recap::Summary{"", now}},
        {"BodyNotText", R"({"body":3})", Recap::Summary{"", now}},
        {"Error", R"({"error":"No transcript yet."})", QString("No transcript yet.")},
        {"ErrorWins", R"({"error":"e","body":"b"})", QString("e")},
        {"Array", R"([{"body":"b"}])", QString("The recap returned nothing.")},
        {"Empty", "", QString("The recap returned nothing.")},
        {"Garbage", "Traceback (most recent call last):", QString("The recap returned nothing.")},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Recap::outcome(row.answer, now), row.outcome) << row.name;
}

TEST(Recap, TheScriptGetsEachValueAsOneWordAndItsAnswerIsShown) {
    TempHome home;
    // A scripts folder whose path itself holds a quote and a "$".
    const QString folder = home.file("it's $HOME; bin");
    const QString seen = home.file("args");
    // The script writes its arguments one to a line into args, then prints its answer. A value
    // split or expanded on the way would show up as different lines.
    home.write("it's $HOME; bin/kiv-recap",
               "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + seen.toUtf8() +
                   "'\nprintf '{\"body\":\"- Ada said hello\"}'\n",
               true);
    const QString hostile = "it's $(id); touch pwned";
    Recap recap(60, Recap::Setup{nullptr, nullptr, Recap::scriptLauncher(folder)});
    recap.callChanged("prod'; echo $(id)", hostile);
    recap.dirty = true;
    recap.pump(true);
    ASSERT_TRUE(recap.running());
    // The script is a real process here, so its answer comes some time after pump returns.
    ASSERT_TRUE(waitFor([&] { return !recap.running(); }, 20));
    EXPECT_EQ(QString::fromUtf8(readFile(seen)),
              "--seconds\n60\n--env\nprod'; echo $(id)\n--call\n" + hostile + "\n");
    ASSERT_TRUE(recap.summary());
    EXPECT_EQ(recap.summary()->body, "- Ada said hello");
    // A shell that read the call id as code would have run its "touch pwned".
    EXPECT_FALSE(QFile::exists(home.file("pwned")));
    EXPECT_FALSE(QDir(home.path()).entryList().contains("pwned"));
}

TEST(Recap, AMissingScriptIsNamed) {
    TempHome home;
    Recap recap(60, Recap::Setup{nullptr, nullptr, Recap::scriptLauncher(home.file("bin"))});
    recap.callChanged("prod", callA);
    recap.dirty = true;
    // The bin folder was never made, so the launch fails and the problem is set before pump
    // returns.
    recap.pump(false);
    EXPECT_FALSE(recap.running());
    EXPECT_EQ(recap.problem(), "kiv-recap not found");
}

TEST(Recap, AFailedAnswerIsLoggedAndKeepsTheLastSummary) {
    TempHome home;
    const QString answer = home.file("answer");
    // The script prints whatever the answer file holds, so the test changes the answer between
    // runs without touching the script.
    home.write("bin/kiv-recap", "#!/bin/sh\ncat '" + answer.toUtf8() + "'\n", true);
    QStringList logged;
    Log::setSink([&](const QString& category, Log::Level, const QString& message) {
        if (category == "recap") logged << message;
    });
    Recap recap(60, Recap::Setup{nullptr, nullptr, Recap::scriptLauncher(home.file("bin"))});
    recap.callChanged("prod", callA);
    home.write("answer", R"({"body":"gist"})");
    recap.dirty = true;
    recap.pump(true);
    ASSERT_TRUE(waitFor([&] { return !recap.running(); }, 20));
    home.write("answer", "not json");
    recap.dirty = true;
    recap.pump(true);
    ASSERT_TRUE(waitFor([&] { return !recap.running(); }, 20));
    Log::setSink(nullptr);
    EXPECT_EQ(recap.problem(), "The recap returned nothing.");
    ASSERT_TRUE(recap.summary());
    EXPECT_EQ(recap.summary()->body, "gist");
    // One entry for two runs: the good answer logs nothing under "recap", and the detail of the
    // failed one is masked.
    EXPECT_EQ(logged, QStringList{"recap failed: <private>"});
}
