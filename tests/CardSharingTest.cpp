/*
 * Tests sharing a notebook card with a call through a command-line program, from the decision to
 * the recorded outcome. The plan table covers the checks made before a process starts, and the
 * ShareRun tests then launch small scripts to check input, output, time limits and ordering. The
 * model tests go through PreviewModel, which appends the outcome to the call's notebook log, and
 * read that log back. Outcomes arrive through the Qt event loop, so tests that start a process
 * must wait for them before checking.
 */
#include "notebook/CardSharing.h"

#include "core/KivHome.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Log.h"
#include "support/Fakes.h"
#include "support/TempHome.h"
#include "support/Wait.h"
#include "voice/SpeechFollower.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Pairs a build's name with the name of its CLI. The plan looks up the build that holds the call,
// then asks for the path of the paired CLI.
const QList<QPair<QString, QString>> watched{{"prod", "pavix"}, {"staging", "pavix-staging"}};

// An empty path stands for a CLI that cannot be found. The time limits are left at their defaults,
// and tests that need shorter ones set them on the result.
CardSharing::Services fakeServices(const QString& cli, bool mayRun = true) {
    CardSharing::Services services;
    services.envs = watched;
    // Both lambdas capture by value because they are called after this function has returned.
    services.mayRun = [mayRun](const QString&) { return mayRun; };
    services.cliPath = [cli](const QString&) -> std::optional<QString> {
        if (cli.isEmpty()) return std::nullopt;
        return cli;
    };
    return services;
}

// Collects the card-sharing log's errors.
class LogWatch {
public:
    // The sink holds a pointer to this object, so it must not outlive it. The lock lets messages
    // arrive from another thread while a test reads the list.
    LogWatch() {
        Log::setSink([this](const QString& category, Log::Level level, const QString& message) {
            std::lock_guard lock(mutex_);
            if (category == "card-sharing" && level == Log::Level::Error) errors_ << message;
        });
    }
    // Removes the sink before the mutex and the list it uses are destroyed.
    ~LogWatch() { Log::setSink({}); }
    // Returns a copy taken under the lock, so the caller can go through it while new errors
    // arrive.
    QStringList errors() const {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    mutable std::mutex mutex_;
    QStringList errors_;
};

// ---- The guards --------------------------------------------------------------------------------------

struct PlanRow {
    const char* name;
    bool live;
    std::optional<QString> call; // the notebook's call
    // Maps a build's name to the call it is on now. A share needs the notebook's call among these
    // values.
    QMap<QString, QString> calls;
    std::optional<PadShare> share;
    bool inFlight;
    bool mayRun;
    bool cliFound;
    CardSharing::Plan::Step step;
    QString reason;
};

// GoogleTest finds this by argument type and prints the row's name in failures instead of its raw
// bytes.
void PrintTo(const PlanRow& row, std::ostream* os) {
    *os << row.name;
}

using Step = CardSharing::Plan::Step;
// These two must stay above the table. Objects in one source file are initialised from top to
// bottom, and the rows copy them.
const PadShare failedShare = PadShare::failed("Pavix didn't answer");
const PadShare posted = PadShare::makePosted();

// Rows that break a guard show which one answers first. PreviewPostsAtOnce has no live call, no
// permission and no CLI, yet posts, so preview is settled before those checks. It still needs a
// notebook call and an unposted card.
const PlanRow planRows[] = {
    {"NoCallFollowed", true, std::nullopt, {{"prod", "c1"}}, {}, false, true, true, Step::Nothing, ""},
    {"AlreadyPosted", true, "c1", {{"prod", "c1"}}, posted, false, true, true, Step::Nothing, ""},
    {"InFlight", true, "c1", {{"prod", "c1"}}, {}, true, true, true, Step::Nothing, ""},
    {"AFailedShareRunsAgain", true, "c1", {{"prod", "c1"}}, failedShare, false, true, true, Step::Run, ""},
    {"PreviewPostsAtOnce", false, "c1", {}, {}, false, false, false, Step::Post, ""},
    {"PreviewWithoutACallDoesNothing", false, std::nullopt, {}, {}, false, true, true, Step::Nothing, ""},
    {"PreviewPostsAPostedCardOnlyOnce", false, "c1", {}, posted, false, true, true, Step::Nothing, ""},
    {"NotOnACall", true, "c1", {{"prod", "c0"}}, {}, false, true, true, Step::Fail, "not on a call"},
    {"NoLiveCalls", true, "c1", {}, {}, false, true, true, Step::Fail, "not on a call"},
    {"GateRefuses", true, "c1", {{"prod", "c1"}}, {}, false, false, true, Step::Fail, "no Pavix CLI found"},
    {"BuildNotWatched", true, "c1", {{"dev", "c1"}}, {}, false, true, true, Step::Fail, "no Pavix CLI found"},
    {"NoExecutable", true, "c1", {{"prod", "c1"}}, {}, false, true, false, Step::Fail, "no Pavix CLI found"},
    {"RunsOnTheBuildHoldingTheCall",
     true,
     "c1",
     {{"prod", "c0"}, {"staging", "c1"}},
     {},
     false,
     true,
     true,
     Step::Run,
     ""},
};

// Needs no temporary home or waiting, because plan() only returns a decision and starts nothing.
class SharePlan : public testing::TestWithParam<PlanRow> {};

TEST_P(SharePlan, FollowsTheGuardsInOrder) {
    const PlanRow& row = GetParam();
    QStringList asked;
    CardSharing::Services services = fakeServices({}, row.mayRun);
    // Replaces the fake lookup with one that records the names asked for, which proves that the
    // CLI of the right build was chosen.
    services.cliPath = [&](const QString& name) -> std::optional<QString> {
        asked << name;
        if (!row.cliFound) return std::nullopt;
        return "/opt/" + name;
    };
    CardSharing sharing(services);
    PadNote card;
    // The trailing "/.." must not reach the command line: the post ID expected below is "qz-n1".
    card.id = "n1/..";
    card.title = "Revert the deploy";
    card.share = row.share;
    const QSet<QString> inFlight = row.inFlight ? QSet<QString>{card.id} : QSet<QString>{};

    const CardSharing::Plan plan = sharing.plan(card, row.call, row.calls, inFlight, row.live);
    EXPECT_EQ(plan.step, row.step);
    EXPECT_EQ(plan.reason, row.reason);
    // The remaining fields matter only when a process is to run. For calls {prod: c0, staging: c1}
    // and notebook call c1, the only lookup must be pavix-staging.
    if (row.step == Step::Run) {
        const QString cli = row.calls.contains("staging") ? "pavix-staging" : "pavix";
        EXPECT_EQ(asked, QStringList{cli}) << "the CLI name of the build holding the call";
        EXPECT_EQ(plan.cli, "/opt/" + cli);
        EXPECT_EQ(plan.call, "c1");
        EXPECT_EQ(plan.postID, "qz-n1");
        EXPECT_EQ(plan.card, SharedCard::json(CardSharing::collect(card)));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SharePlan, testing::ValuesIn(planRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CardSharing, CollectsOptionsAsTheBodyAndOnlyCopyAndOpenActions) {
    PadNote card;
    card.title = "Pick a host";
    // A card with options shares their markdown, so this text must not appear in the result.
    card.body = "replaced by the options";
    card.alert = true;
    card.links = {{"Docs", "https://example.com/docs"}};
    card.sources = {"wiki/hosts.md"};
    // The actions are listed as mail, open, run, copy. The expected list keeps open before copy,
    // so filtering must preserve their order.
    PadAction mail{PadAction::Kind::Email, "Mail", {}, "a@example.com", "s", "b", {}, {}};
    PadAction run{PadAction::Kind::Run, "Ask", {}, {}, {}, {}, {}, "look it up"};
    PadAction open{PadAction::Kind::Open, "Open", {}, {}, {}, {}, "https://example.com/pr", {}};
    PadAction copy{PadAction::Kind::Copy, "Copy", "text to copy", {}, {}, {}, {}, {}};
    card.actions = {mail, open, run, copy};
    card.options = {{"Fly", {"fast"}, {"dear"}, PadOption::State::Open}};

    const SharedCard::Card shared = CardSharing::collect(card);
    EXPECT_EQ(shared.body, PadOption::markdown(card.options));
    EXPECT_TRUE(shared.alert);
    EXPECT_EQ(shared.links, QList<SharedCard::Link>({{"Docs", "https://example.com/docs"}}));
    EXPECT_EQ(shared.sources, card.sources);
    EXPECT_EQ(shared.actions,
              QList<SharedCard::Action>({SharedCard::Action::open("Open", "https://example.com/pr"),
                                         SharedCard::Action::copy("Copy", "text to copy")}));

    // With no action left to share, the key is left out of the JSON altogether rather than written
    // as an empty array.
    card.actions = {mail, run};
    const QJsonObject json = QJsonDocument::fromJson(SharedCard::json(CardSharing::collect(card))).object();
    EXPECT_FALSE(json.contains("actions")) << "e-mail and do actions are not shared";
}

// ---- The run against a fake CLI ------------------------------------------------------------------------

class ShareRun : public testing::Test {
protected:
    // Also checks that no child process is left behind, so a test cannot pass while leaking a CLI
    // or leave one to disturb the next test.
    void TearDown() override { EXPECT_TRUE(waitForNoChildren(10)); }

    // Posts a card through a sharer with these services and waits for the outcome on the main queue.
    PadShare post(const CardSharing::Services& services, const QByteArray& card = cardJson) {
        // The callback refers to locals of this function, so the wait below has to see the outcome
        // before they go out of scope.
        CardSharing sharing(services);
        std::optional<PadShare> outcome;
        int calls = 0;
        const QElapsedTimer timer = started();
        sharing.post(card, "qz-n1", "call-7", services.cliPath("pavix").value_or("/nonexistent/pavix"),
                     [&](const PadShare& share) {
                         outcome = share;
                         ++calls;
                     });
        // The 20 seconds leave room for the default limit of 5 seconds plus the time needed to
        // stop the CLI.
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }, 20));
        elapsed = double(timer.elapsed()) / 1000.0;
        // Handles events already queued, so a second callback would be counted before the check
        // that there was exactly one.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        return outcome.value_or(PadShare::makePosted());
    }
    static QElapsedTimer started() {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }

    static inline const QByteArray cardJson = R"({"ntype":"info","tier":"later","title":"Revert","v":1})";
    // The full command line expected for a share. The lone "-" is the value of --card, as the card
    // travels on standard input, and the post ID sits at index 6.
    static inline const QStringList shareArgs{"call",  "cards", "share",     "--card", "-",     "--id",
                                              "qz-n1", "--via", "Pavix Kiv", "--call", "call-7"};
    TempHome home;
    LogWatch log;
    double elapsed = 0;
};

TEST_F(ShareRun, PostedWithTheCardOnStandardInput) {
    FakeCli cli = FakeCli::install(home, "pavix");
    cli.captureStdin();
    cli.setAnswer({}, "posted\n", 0);
    EXPECT_EQ(post(fakeServices(cli.path())), PadShare::makePosted());
    // Stops the test if the count is wrong, since first() must not be called on an empty list.
    ASSERT_EQ(cli.calls().size(), 1);
    EXPECT_EQ(cli.calls().first(), shareArgs);
    EXPECT_EQ(cli.stdinOf(0), cardJson);
    EXPECT_TRUE(log.errors().isEmpty());
}

TEST_F(ShareRun, RefusedWithTheErrorLineAsReason) {
    FakeCli cli = FakeCli::install(home, "pavix");
    // The reason comes from the first line with text, without its "Error:" prefix and status
    // number. Here the blank line is skipped, "Error: 500: " is dropped and "more" is ignored.
    cli.setAnswer({}, FakeCli::Answer{"", 1, "\n  Error: 500: the card service is down\nmore\n", 0, 0});
    EXPECT_EQ(post(fakeServices(cli.path())), PadShare::failed("the card service is down"))
        << "standard error is read with standard output";
    ASSERT_EQ(log.errors().size(), 1);
    EXPECT_TRUE(log.errors().first().startsWith("cards share qz-n1: exit 1 "))
        << log.errors().first().toStdString();
}

TEST_F(ShareRun, ACliThatNeverAnswersIsStoppedAfterFiveSeconds) {
    FakeCli cli = FakeCli::install(home, "pavix");
    // The CLI would sleep for 30 seconds, so an elapsed time between 5 and 7 shows that the
    // default limit ended it.
    cli.setAnswer({}, FakeCli::Answer{"", 0, {}, 30, 0});
    EXPECT_EQ(post(fakeServices(cli.path())), PadShare::failed("Pavix didn't answer"));
    EXPECT_GE(elapsed, 5.0);
    EXPECT_LT(elapsed, 7.0);
}

// A CLI that ignores SIGTERM, and a helper of it that holds the output pipe, are killed after the grace.
TEST_F(ShareRun, ACliDeafToSigtermIsKilledWithItsHelpers) {
    // An ignored signal stays ignored in the programs a shell starts, so SIGTERM stops neither the
    // script nor its two sleeps. The background one also inherits the output pipe.
    const QString cli = home.write("pavix", "#!/bin/sh\ntrap '' TERM\nsleep 30 &\nsleep 30\n", true);
    CardSharing::Services services = fakeServices(cli);
    // The limit and the grace add up to 0.8 seconds, so finishing within 3 shows that nothing
    // waited for the 30-second sleeps.
    services.limit = 0.5;
    services.killGrace = 0.3;
    EXPECT_EQ(post(services), PadShare::failed("Pavix didn't answer"));
    EXPECT_LT(elapsed, 3.0);
}

// The script exits with 0 while its background sleep keeps the output pipe open. Waiting for end
// of file would take 30 seconds, so the result has to follow from the exit of the CLI itself.
TEST_F(ShareRun, AHelperHoldingTheOutputDoesNotHoldTheQueue) {
    const QString pidFile = home.file("helper.pid");
    const QString cli = home.write(
        "pavix",
        ("#!/bin/sh\ncat >/dev/null\nsleep 30 &\necho $! > '" + pidFile + "'\necho posted\nexit 0\n")
            .toUtf8(),
        true);
    EXPECT_EQ(post(fakeServices(cli)), PadShare::makePosted());
    EXPECT_LT(elapsed, 3.0);
    // The script wrote the helper's process ID before it printed and exited, so the file is
    // complete once the post has returned.
    const pid_t helper = pid_t(readFile(pidFile).trimmed().toInt());
    // A process ID of 0 would make kill() signal the test's own process group, so an unreadable
    // file must stop the test here.
    ASSERT_GT(helper, 0);
    ::kill(helper, SIGKILL);
    // The helper outlives a successful share, so the test ends it and waits until it has gone.
    EXPECT_TRUE(waitUntilGone(helper));
}

TEST_F(ShareRun, ACliThatExitsBeforeReadingFailsWithoutHarm) {
    FakeCli cli = FakeCli::install(home, "pavix"); // never reads its standard input
    cli.setAnswer({}, "", 0);
    // More than a pipe holds, so the write meets the closed pipe once the CLI has gone.
    const QByteArray large = QByteArray(R"({"title":")") + QByteArray(256 * 1024, 'x') + "\"}";
    // The CLI exits with 0, yet a card that was not delivered must not count as posted. The test
    // process also has to survive the write, as SIGPIPE would end it by default.
    EXPECT_EQ(post(fakeServices(cli.path()), large), PadShare::failed("the Pavix CLI failed"));
    ASSERT_FALSE(log.errors().isEmpty());
    EXPECT_TRUE(log.errors().first().contains("did not reach the CLI: Broken pipe"))
        << log.errors().first().toStdString();
}

TEST_F(ShareRun, ACliThatCannotStartFails) {
    // The file exists and is executable, but its interpreter does not exist. The launch itself
    // fails, which gives a different reason from a CLI that ran and failed.
    const QString cli = home.write("pavix", "#!/nonexistent/interpreter\n", true);
    EXPECT_EQ(post(fakeServices(cli)), PadShare::failed("the Pavix CLI didn't start"));
    ASSERT_EQ(log.errors().size(), 1);
    EXPECT_TRUE(log.errors().first().startsWith("cards share: ")) << log.errors().first().toStdString();
}

TEST_F(ShareRun, SharesRunOneAfterTheOtherInTheOrderAsked) {
    FakeCli cli = FakeCli::install(home, "pavix");
    // Each run takes 0.3 seconds, long enough for the later posts to be queued while the first is
    // still running.
    cli.setAnswer({}, FakeCli::Answer{"", 0, {}, 0.3, 0});
    CardSharing sharing(fakeServices(cli.path()));
    QStringList order;
    // Each callback keeps its own copy of the ID because it runs after the loop has moved on.
    for (const QString id : {"qz-a", "qz-b", "qz-c"})
        sharing.post(cardJson, id, "call-7", cli.path(), [&order, id](const PadShare&) { order << id; });
    ASSERT_TRUE(waitFor([&] { return order.size() == 3; }));
    // This checks the order of the callbacks. The arguments recorded by the CLI are compared next,
    // which checks the order of the launches too.
    EXPECT_EQ(order, QStringList({"qz-a", "qz-b", "qz-c"}));
    QStringList ids;
    for (const QStringList& args : cli.calls())
        ids << args.value(6);
    EXPECT_EQ(ids, order);
}

// ---- Sharing from the model ----------------------------------------------------------------------------

class ModelShare : public testing::Test {
protected:
    void SetUp() override {
        // A fresh ID gives each test its own log, so records from another test cannot appear in
        // it.
        callId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject note{
            {"type", "note"},
            {"id", "n1"},
            {"title", "Revert the deploy today"},
            {"body", "It broke checkout."},
            {"links", QJsonArray{QJsonObject{{"title", "PR"}, {"url", "https://x.test/pr/1"}}}},
            {"at", QDateTime::currentMSecsSinceEpoch()}};
        const QString path = NotebookLog::url(callId);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The log holds one JSON object per line, so the note must be written in compact form and
        // end with a newline.
        file.write(QJsonDocument(note).toJson(QJsonDocument::Compact) + "\n");
    }
    // Waits for the processes first, then removes the directory that holds this call's log.
    void TearDown() override {
        EXPECT_TRUE(waitForNoChildren(10));
        QDir(QFileInfo(NotebookLog::url(callId)).path()).removeRecursively();
    }

    // A live model whose notebook follows the call, live on production, sharing through `cli`.
    std::unique_ptr<PreviewModel> liveModel(const QString& cli, double limit = 5.0) {
        // The services are set before the call is announced. callChanged() then makes the log
        // follow the call and marks it live on prod, which live sharing depends on.
        auto model = std::make_unique<PreviewModel>(true);
        CardSharing::Services services = fakeServices(cli);
        services.limit = limit;
        model->cardSharing().setServices(services);
        model->callChanged("prod", callId);
        return model;
    }
    // The share and vote records the model appended.
    static QStringList records(const QString& call) {
        QStringList found;
        // Lines that are no share or vote are skipped, including the note and the empty piece
        // after the last newline. A failed share becomes, for example, "share failed not on a
        // call".
        for (const QByteArray& line : readFile(NotebookLog::url(call)).split('\n')) {
            const QJsonObject r = QJsonDocument::fromJson(line).object();
            if (r.value("type") == "share")
                found << "share " + r.value("state").toString() +
                             (r.contains("text") ? " " + r.value("text").toString() : "");
            else if (r.value("type") == "vote")
                found << "vote " + r.value("vote").toString() + " " + r.value("source").toString();
        }
        return found;
    }
    QStringList records() const { return records(callId); }

    TempHome home;
    QString callId;
};

// Pairs a CLI's answer and time limit with the log records expected afterwards, oldest first.
struct ModelRow {
    const char* name;
    FakeCli::Answer answer;
    double limit;
    QStringList expected;
};

void PrintTo(const ModelRow& row, std::ostream* os) {
    *os << row.name;
}

// Each list starts with the down vote cast by the test itself. Only a posted share adds an up
// vote. The refusal "410: call has ended" is recorded as "not on a call", while another error such
// as "bad flag --card" keeps its own words.
const ModelRow modelRows[] = {
    {"Posted", {"ok\n", 0, {}, 0, 0}, 5.0, {"vote down thumb", "share posted", "vote up share"}},
    {"Refused",
     {"Error: 410: call has ended\n", 1, {}, 0, 0},
     5.0,
     {"vote down thumb", "share failed not on a call"}},
    {"Hangs", {"", 0, {}, 30, 0}, 1.0, {"vote down thumb", "share failed Pavix didn't answer"}},
    {"ExitsBeforeReading",
     {"", 3, "Error: bad flag --card\n", 0, 0},
     5.0,
     {"vote down thumb", "share failed bad flag --card"}},
};

// Joins the model fixture with the table; WithParamInterface is needed because the fixture is
// already a Test.
class ModelShareRun : public ModelShare, public testing::WithParamInterface<ModelRow> {};

TEST_P(ModelShareRun, RecordsTheOutcomeInTheNotebookLog) {
    const ModelRow& row = GetParam();
    FakeCli cli = FakeCli::install(home, "pavix");
    // In that row the CLI leaves its input unread, so there is no captured card to compare later.
    const bool reads = QString(row.name) != "ExitsBeforeReading";
    cli.captureStdin(reads);
    cli.setAnswer({}, row.answer);
    auto model = liveModel(cli.path(), row.limit);
    ASSERT_EQ(model->notebookLog().call(), callId);
    ASSERT_TRUE(model->canShare());
    // Starts from a down vote so the table can show that posting overrides it and a failure leaves
    // it alone.
    model->notebookLog().vote(*model->notebookLog().note("n1"), false, "wrong", "thumb");

    // A copy from before the share, like a card already on screen. It does not change when the log
    // does.
    const PadNote drawn = *model->notebookLog().note("n1");
    model->share(drawn);
    // The ID is in the set as soon as share() returns, before events are handled. That is what
    // makes the second click do nothing.
    EXPECT_EQ(model->sharing(), QSet<QString>{"n1"});
    model->share(drawn); // a double click
    ASSERT_TRUE(waitFor([&] { return model->sharing().isEmpty(); }, 15));

    EXPECT_EQ(records(), row.expected);
    ASSERT_EQ(cli.calls().size(), 1);
    EXPECT_EQ(cli.calls().first(), QStringList({"call", "cards", "share", "--card", "-", "--id", "qz-n1",
                                                "--via", "Pavix Kiv", "--call", callId}));
    if (reads) {
        // Qt writes object keys in sorted order, so the whole text can be compared. The note's ID
        // and time are not part of the shared card.
        EXPECT_EQ(cli.stdinOf(0),
                  R"({"body":"It broke checkout.","links":[{"title":"PR","url":"https://x.test/pr/1"}],)"
                  R"("ntype":"info","tier":"later","title":"Revert the deploy today","v":1})");
    }
    // Reads the note again, as the earlier copy knows nothing of the outcome.
    const PadNote now = *model->notebookLog().note("n1");
    // Only the Posted row has both exit code 0 and no sleep. Hangs also has exit code 0 but is
    // stopped before it can finish.
    EXPECT_EQ(now.share->posted, row.answer.exit == 0 && row.answer.sleep == 0);
    // Covers both outcomes: posted gives an up vote, and a failed share leaves the earlier down
    // vote, so the two values match.
    EXPECT_EQ(now.vote, now.share->posted) << "a posted share votes up over a thumbs down";

    if (now.share->posted) {
        model->share(now);
        QCoreApplication::processEvents();
        EXPECT_EQ(cli.calls().size(), 1) << "a posted card is posted once";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ModelShareRun, testing::ValuesIn(modelRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModelShare, ACallThatIsNoLongerLiveFailsAtOnce) {
    FakeCli cli = FakeCli::install(home, "pavix");
    auto model = liveModel(cli.path());
    model->callChanged("prod", std::nullopt); // the notebook keeps showing the ended call
    ASSERT_EQ(model->notebookLog().call(), callId);
    EXPECT_FALSE(model->canShare());
    // The failure is decided before anything runs, so the card must never enter the set of running
    // shares.
    QSignalSpy sharingChanged(model.get(), &PreviewModel::sharingChanged);
    model->share(*model->notebookLog().note("n1"));
    EXPECT_EQ(records(), QStringList{"share failed not on a call"});
    EXPECT_EQ(sharingChanged.count(), 0);
    EXPECT_TRUE(cli.calls().isEmpty());
}

TEST_F(ModelShare, PreviewModePostsAtOnceWithoutAProcess) {
    FakeCli cli = FakeCli::install(home, "pavix");
    PreviewModel model(false);
    model.cardSharing().setServices(fakeServices(cli.path()));
    model.callChanged("prod", callId);
    // The call has ended here as well, but unlike the live model, the preview can still share.
    model.callChanged("prod", std::nullopt);
    EXPECT_TRUE(model.canShare());
    QSignalSpy sharingChanged(&model, &PreviewModel::sharingChanged);
    const PadNote drawn = *model.notebookLog().note("n1");
    model.share(drawn);
    EXPECT_EQ(records(), QStringList({"share posted", "vote up share"}));
    // The drawn copy still has no share. Deciding from it would post again and add two more
    // records.
    model.share(drawn);
    EXPECT_EQ(records().size(), 2) << "the posted share is read from the log, not the drawn card";
    EXPECT_EQ(sharingChanged.count(), 0);
    // Gives a process started by mistake time to record its call before the list is checked.
    QThread::msleep(100);
    EXPECT_TRUE(cli.calls().isEmpty());
}

TEST_F(ModelShare, LiveSpeechReachesTheReadAloudVote) {
    FakeCli cli = FakeCli::install(home, "pavix");
    auto model = liveModel(cli.path());
    // Calling an empty std::function throws, so the test first makes sure the model has connected
    // its handler.
    ASSERT_TRUE(model->speechFollower().onSpeech);
    // Neither phrase contains the whole title "Revert the deploy today". The vote can only come
    // from matching across both, without regard to case.
    model->speechFollower().onSpeech("prod", callId, "so let us revert");
    model->speechFollower().onSpeech("prod", callId, "the deploy today");
    EXPECT_EQ(model->recentSpeech().size(), 2);
    const PadNote now = *model->notebookLog().note("n1");
    EXPECT_EQ(now.vote, true);
    EXPECT_EQ(now.voteSource, "read_aloud");
}

} // namespace
