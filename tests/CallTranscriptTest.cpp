// The call transcript model: one request at a time and one refresh timer, the title's minute, answers
// and problems, and an identical answer that changes nothing; the real script through the login shell.
#include "voice/CallTranscript.h"

#include "platform/Clock.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Replaces the script with a list of recorded requests that the test answers by hand. A request
// can thus stay open across several rounds, which is what the rules on overlapping requests need.
class Transcript : public testing::Test {
protected:
    struct Request {
        QStringList arguments;
        std::function<void(QByteArray)> answer;
    };

    // Built on first use. The callback reads refuse at each request, so a test can switch refusal
    // on and off while the model lives.
    CallTranscript& model() {
        if (!model_) {
            CallTranscript::Setup setup;
            setup.clock = &clock;
            setup.refreshMs = 60'000'000; // the test drives the rounds
            setup.run = [this](const QStringList& arguments,
                               std::function<void(QByteArray)> answer) -> std::optional<QString> {
                // A returned text means that the request did not start, and it becomes the model's
                // problem. Nothing is recorded, so count does not see it.
                if (refuse) return refuse;
                requests.push_back({arguments, std::move(answer)});
                return std::nullopt;
            };
            model_ = std::make_unique<CallTranscript>(setup);
        }
        return *model_;
    }

    // Counts open requests, not all requests ever made, because answer removes the one it replies
    // to.
    int count(const QStringList& arguments) const {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const Request& r) { return r.arguments == arguments; }));
    }
    // Answers the oldest open request made with these arguments.
    void answer(const QStringList& arguments, const QByteArray& bytes) {
        for (auto it = requests.begin(); it != requests.end(); ++it) {
            if (it->arguments != arguments) continue;
            // The callback is moved out and the entry erased before the reply runs. A reply that
            // led to a new request would append to the vector and make the iterator invalid.
            auto reply = std::move(it->answer);
            requests.erase(it);
            reply(bytes);
            return;
        }
        FAIL() << "no open request " << arguments.join(' ').toStdString();
    }

    ManualClock clock;
    std::vector<Request> requests;
    std::optional<QString> refuse;
    // Declared last and so destroyed first, while the clock and the request list that the model's
    // callback uses still exist.
    std::unique_ptr<CallTranscript> model_;
};

// No arguments asks for the lines, and --title asks for the title. The two kinds are open
// independently of each other.
const QStringList plain;
const QStringList title{"--title"};

// The second line has a time without a fraction, a speaker that is no string and no user id. It
// must still be kept, with an empty time and "?" as speaker.
const QByteArray twoLines = R"({"call":"c1","lines":[
    {"time":"2026-01-01T09:00:00.000Z","user_id":17,"speaker":"Ada","text":"Hello"},
    {"time":"2026-01-01T09:00:05Z","speaker":3,"text":"No fraction, no speaker"}]})";

} // namespace

TEST_F(Transcript, TwoShowsMakeOneRequestAndOneTimer) {
    model().start();
    model().start();
    EXPECT_EQ(count(plain), 1);
    EXPECT_EQ(count(title), 1);
    EXPECT_TRUE(model().refreshing());
    model().stop();
    EXPECT_FALSE(model().refreshing());
    // Stopping ended the timer but left this request open. It has to be answered before the next
    // start can send another one.
    answer(plain, twoLines);
    model().start();
    EXPECT_EQ(count(plain), 1) << "reopening loads at once";
    EXPECT_TRUE(model().refreshing());
}

TEST_F(Transcript, LinesFromAnAnswer) {
    model().load();
    answer(plain, twoLines);
    ASSERT_EQ(model().lines().size(), 2);
    const CallTranscriptLine& first = model().lines()[0];
    EXPECT_EQ(first.id, 0);
    EXPECT_EQ(first.userId, 17);
    EXPECT_EQ(first.speaker, "Ada");
    EXPECT_EQ(first.time, QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    const CallTranscriptLine& second = model().lines()[1];
    EXPECT_EQ(second.id, 1);
    EXPECT_EQ(second.time, std::nullopt);
    EXPECT_EQ(second.speaker, "?");
    EXPECT_EQ(second.userId, std::nullopt);
    EXPECT_TRUE(model().loaded());
    EXPECT_EQ(model().call(), "c1");
    EXPECT_EQ(model().problem(), std::nullopt);
    // An object without fields and a bare number are both skipped instead of becoming blank lines.
    EXPECT_TRUE(CallTranscript::parseLines(QJsonArray{QJsonObject{}, 3}).isEmpty());
}

TEST_F(Transcript, AnIdenticalAnswerNotifiesNothing) {
    model().load();
    answer(plain, twoLines);
    answer(title, R"({"title":"Standup"})");
    // The first answer named a call: its title is asked again on the next round.
    model().load();
    EXPECT_EQ(count(title), 1);
    // Attached after the first answers, whose changes are real. From here on each answer repeats
    // what the model already holds.
    QSignalSpy changes(&model(), &CallTranscript::changed);
    answer(title, R"({"title":"Standup"})");
    answer(plain, twoLines);
    model().load();
    answer(plain, twoLines);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(count(title), 0) << "the title waits its minute";
}

TEST_F(Transcript, TheTitleIsAskedEveryMinuteAndAnEmptyOneChangesNothing) {
    model().load();
    answer(plain, twoLines);
    answer(title, R"({"title":"Standup"})");
    model().load();
    answer(title, R"({"title":"Standup"})");
    answer(plain, twoLines);
    EXPECT_EQ(model().title(), "Standup");
    // The title was last asked at 0 seconds. At 60 it is not yet due, at 61 it is, and the later
    // step of 61 reaches 122, so it is due again.
    clock.advance(60);
    model().load();
    EXPECT_EQ(count(title), 0) << "exactly 60 s is not more than 60 s";
    answer(plain, twoLines);
    clock.advance(1);
    model().load();
    answer(title, R"({"title":""})");
    EXPECT_EQ(model().title(), "Standup");
    answer(plain, twoLines);
    clock.advance(61);
    model().load();
    answer(title, R"({"error":"no call"})");
    EXPECT_EQ(model().title(), "Standup");
    EXPECT_EQ(model().problem(), std::nullopt) << "a failed title shows nothing";
}

TEST_F(Transcript, ACallChangeClearsTheTitleAndAsksAgainOnTheNextRound) {
    model().load();
    answer(plain, twoLines);
    answer(title, R"({"title":"Standup"})");
    EXPECT_EQ(model().title(), "Standup");
    model().load();
    // The new call id must drop the old title at once, or the second call would carry the name of
    // the first until the next title answer.
    answer(plain, R"({"call":"c2","lines":[]})");
    EXPECT_EQ(model().title(), std::nullopt);
    EXPECT_EQ(model().call(), "c2");
    EXPECT_TRUE(model().lines().isEmpty());
    model().load();
    EXPECT_EQ(count(title), 1);
    answer(title, R"({"title":"Retro"})");
    answer(plain, R"({"lines":[]})");
    EXPECT_EQ(model().title(), std::nullopt) << "an answer without a call is a change too";
    EXPECT_EQ(model().call(), std::nullopt);
}

TEST_F(Transcript, ProblemsKeepTheLines) {
    model().load();
    answer(plain, twoLines);
    struct Row {
        QByteArray answer;
        const char* problem;
    };
    for (const Row& row :
         {Row{"", "The transcript came back empty."}, Row{"[1,2]", "The transcript came back empty."},
          Row{R"({"error":"No call yet."})", "No call yet."}}) {
        model().load();
        // Each round's request has to be answered before the loop goes on, since an open one would
        // keep the next load from asking.
        answer(plain, row.answer);
        EXPECT_EQ(model().problem(), row.problem);
        EXPECT_EQ(model().lines().size(), 2);
        EXPECT_EQ(model().call(), "c1");
    }
    refuse = "kiv-transcript not found";
    // More than a minute passes, so the title is due as well and both requests meet the refusal.
    clock.advance(100);
    model().load();
    EXPECT_EQ(model().problem(), "kiv-transcript not found");
    refuse.reset();
    model().load();
    EXPECT_EQ(count(plain), 1) << "a request that did not start leaves the next round free to try";
}

TEST(CallTranscriptScript, RunsTheScriptWithAndWithoutTitle) {
    TempHome home;
    // The folder name holds an apostrophe and a space, so the script runs just if its path is
    // quoted properly for the shell.
    home.write("it's bin/kiv-transcript",
               "#!/bin/sh\nif [ \"$1\" = --title ]; then echo '{\"title\":\"Design review\"}'; "
               "else echo '{\"call\":\"c9\",\"lines\":[{\"speaker\":\"Ada\",\"text\":\"hi\"}]}'; fi\n",
               true);
    CallTranscript::Setup setup;
    setup.run = CallTranscript::scriptRunner(home.file("it's bin"));
    CallTranscript model(setup);
    model.start();
    ASSERT_TRUE(waitFor([&] { return model.loaded() && model.title(); }, 20));
    EXPECT_EQ(model.title(), "Design review");
    ASSERT_EQ(model.lines().size(), 1);
    EXPECT_EQ(model.lines()[0].text, "hi");
    EXPECT_EQ(model.call(), "c9");

    CallTranscript missing(
        CallTranscript::Setup{nullptr, CallTranscript::scriptRunner(home.file("none")), 5000});
    missing.load();
    // Read straight after load without waiting: a script that does not exist is reported at once,
    // not through a later answer.
    EXPECT_EQ(missing.problem(), "kiv-transcript not found");
    EXPECT_FALSE(missing.loaded());
}
