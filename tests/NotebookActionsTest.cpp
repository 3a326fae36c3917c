/*
 * Exercises what a click on a card's action does: a test writes a notebook.jsonl under a temporary
 * home, lets a NotebookLog poll it, and calls NotebookActions on the resulting card. The
 * clipboard, opener and clock are fakes owned by the fixture and handed over in Services, so a
 * test can read back what reached them. Outcomes are mostly checked from the file itself, where
 * the records behind the card are shortened to strings such as "done Copied". follow() has to come
 * before card() or perform(), which need card "n1" in the log. The last tests cover inferred votes
 * and speech matched against a card.
 */
#include "notebook/NotebookActions.h"

#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Opener.h"
#include "support/Fakes.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

class FakeClipboard final : public Clipboard {
public:
    void setText(const QString& text) override { texts << text; }
    QStringList texts;
};

class FakeOpener final : public Opener {
public:
    // Reports success for whatever it gets, so a "failed Couldn't open the link" in these tests
    // can't come from the opener: the URL was turned down before it got here.
    bool open(const QUrl& url) override {
        urls << url;
        return true;
    }
    QList<QUrl> urls;
};

// A card record with the given actions, written as the agent side writes it.
QByteArray cardLine(const QString& id, const QJsonArray& actions, qint64 at, const QString& title = "Card") {
    const QJsonObject record{
        {"type", "note"}, {"id", id}, {"title", title}, {"at", at}, {"actions", actions}};
    // Compact JSON has no line breaks, so with the added "\n" a record takes exactly one line.
    // appended() relies on that when it splits the file.
    return QJsonDocument(record).toJson(QJsonDocument::Compact) + "\n";
}

const QJsonObject copyAction{{"type", "copy"}, {"label", "Copy the fix"}, {"text", "git revert abc"}};
const QJsonObject emailAction{
    {"type", "email"}, {"label", "Mail Ada"}, {"to", "ada lovelace@example.com"}, {"subject", "Q&A"}};
const QJsonObject openAction{{"type", "open"}, {"label", "Open the PR"}, {"url", "https://example.com/pr/1"}};
// A host name can't contain a space, so this link has to fail without reaching the opener.
const QJsonObject badOpenAction{{"type", "open"}, {"label", "Open"}, {"url", "http://exa mple.com/"}};
const QJsonObject doAction{{"type", "do"}, {"label", "Draft the reply"}, {"prompt", "Draft a reply to Ada"}};

class NotebookActionsTest : public testing::Test {
protected:
    void SetUp() override {
        NotebookLog::Setup setup;
        setup.clock = &clock;
        setup.root = home.path();
        // The delayed callback is dropped and the timer is off, so the tests drive the log
        // themselves by calling poll().
        setup.after = [](double, std::function<void()>) {};
        setup.timer = false;
        log = std::make_unique<NotebookLog>(setup);
        // Filled by position, so the order has to follow Services. The "bin" directory is where
        // kiv-ask is looked for.
        services = {&clipboard, &opener, home.file("bin"), &clock, mailto};
    }
    // A "do" action starts a child process. Waiting here keeps a script from running on into the
    // next test, and the test fails if the wait gives up.
    void TearDown() override { EXPECT_TRUE(waitForNoChildren(10)); }

    // Follows call "c1" holding one card "n1" with the given actions.
    void follow(const QJsonArray& actions, const QString& title = "Revert the deploy today") {
        QDir().mkpath(home.file("calls/c1"));
        QFile file(home.file("calls/c1/notebook.jsonl"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(cardLine("n1", actions, clock.nowMs(), title));
        // Closing flushes the record to disk, which must happen before poll() reads the file.
        file.close();
        // Pinning names the call directly, so the log can follow it without calls/current naming
        // one.
        log->setPinned(QStringLiteral("c1"));
        log->poll();
    }
    // Returns a copy, so one taken earlier keeps its old action states and vote. It may only be
    // called while "n1" is in the log, because the result of note() is dereferenced.
    PadNote card() const { return *log->note("n1"); }
    // Fetches the card anew for each click, so a second perform() sees the states and the vote
    // that the first one left.
    void perform(int index) { NotebookActions::perform(*log, card(), index, services); }

    // The records the app appended after the card itself.
    QList<QJsonObject> appended() const {
        QList<QJsonObject> records;
        for (const QByteArray& line : readFile(home.file("calls/c1/notebook.jsonl")).split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            // The piece after the last newline is empty and parses to an empty object, so it drops
            // out here together with the card itself.
            if (!record.isEmpty() && record.value("type") != "note") records << record;
        }
        return records;
    }
    // Shortens a record so that a whole run can be compared as a list of strings: a vote gives
    // "vote up action", another record its state and text. A "running" record without text gives
    // "running " with a trailing space, which the expected lists therefore contain.
    static QString outcome(const QJsonObject& record) {
        if (record.value("type") == "vote")
            return "vote " + record.value("vote").toString() + " " + record.value("source").toString();
        return record.value("state").toString() + " " + record.value("text").toString();
    }
    QStringList outcomes() const {
        QStringList list;
        for (const QJsonObject& record : appended())
            list << outcome(record);
        return list;
    }
    FakeCli installAsk() { return FakeCli::install(home, "kiv-ask"); }

    // Members are destroyed in reverse order. With home and clock declared before log, the log
    // goes first, while the clock it points to and its directory still exist.
    TempHome home;
    ManualClock clock;
    FakeClipboard clipboard;
    FakeOpener opener;
    std::unique_ptr<NotebookLog> log;
    NotebookActions::Services services;
};

TEST_F(NotebookActionsTest, CopyPutsTheTextOnTheClipboardAndVotes) {
    follow({copyAction});
    perform(0);
    EXPECT_EQ(clipboard.texts, QStringList{"git revert abc"});
    // The outcome of the action is written first and the inferred vote second. The vote appears
    // because the card had none before.
    EXPECT_EQ(outcomes(), QStringList({"done Copied", "vote up action"}));
    const QJsonObject record = appended().first();
    EXPECT_EQ(record.value("note"), "n1");
    // The index has to be a JSON number, since the fold ignores an action record whose index is a
    // string.
    EXPECT_TRUE(record.value("index").isDouble());
    EXPECT_EQ(record.value("at").toInteger(), clock.nowMs());
    // The test makes no poll() of its own here: the new state is on the card as soon as perform()
    // returns.
    EXPECT_EQ(card().actionStates.value(0), (PadActionState{PadActionState::Phase::Done, "Copied"}));
}

TEST_F(NotebookActionsTest, EmailOpensTheDraftThroughTheOpener) {
    follow({emailAction});
    perform(0);
    ASSERT_EQ(opener.urls.size(), 1);
    // FullyEncoded shows the escapes. The space becomes %20, and the & becomes %26, because a bare
    // & would end the subject after "Q".
    EXPECT_EQ(opener.urls.first().toString(QUrl::FullyEncoded),
              "mailto:ada%20lovelace@example.com?subject=Q%26A");
    EXPECT_EQ(outcomes(), QStringList({"done Draft opened", "vote up action"}));
}

TEST_F(NotebookActionsTest, OpenOpensTheLinkOrFailsWithoutAVote) {
    // The third action has no url at all and has to end just like the malformed one.
    follow({openAction, badOpenAction, QJsonObject{{"type", "open"}, {"label", "Empty"}}});
    perform(0);
    perform(1);
    perform(2);
    EXPECT_EQ(opener.urls, QList<QUrl>{QUrl("https://example.com/pr/1")});
    EXPECT_EQ(outcomes(), QStringList({"done Opened", "vote up action", "failed Couldn't open the link",
                                       "failed Couldn't open the link"}));
}

// An "open" action opens web pages only: whatever else the agent wrote fails visibly, like a bad link.
struct OpenRow {
    const char* name;
    const char* url;
    bool opens;
};

const OpenRow openRows[] = {
    {"https", "https://example.com/pr/1", true},
    {"httpUpperCase", "HTTP://Example.com/a", true},
    {"file", "file:///etc/passwd", false},
    {"javascript", "javascript:alert(1)", false},
    {"smb", "smb://fileserver/share", false},
    {"desktopEntry", "/usr/share/applications/xterm.desktop", false},
    {"relative", "notes/plan.md", false},
    {"noHost", "https:///etc/passwd", false},
    {"mailtoIsNotALink", "mailto:ada@example.com", false},
};

class OpenAction : public NotebookActionsTest, public testing::WithParamInterface<OpenRow> {};

TEST_P(OpenAction, OpensOnlyWebPages) {
    const OpenRow& row = GetParam();
    follow({QJsonObject{{"type", "open"}, {"label", "Open"}, {"url", row.url}}});
    perform(0);
    if (row.opens) {
        EXPECT_EQ(opener.urls.size(), 1);
        EXPECT_EQ(outcomes(), QStringList({"done Opened", "vote up action"}));
    } else {
        EXPECT_TRUE(opener.urls.isEmpty()) << "handed to the opener: " << row.url;
        // The card has no earlier vote in this test, so the single record shows that the failure
        // itself adds none.
        EXPECT_EQ(outcomes(), QStringList({"failed Couldn't open the link"}));
    }
}

// The lambda names each test after its row, as in Urls/OpenAction.OpensOnlyWebPages/noHost.
// GoogleTest therefore needs the row names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Urls, OpenAction, testing::ValuesIn(openRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotebookActionsTest, DoHandsThePromptToKivAskWithItsOneJsonArgument) {
    FakeCli ask = installAsk();
    // The "do" action sits at index 1, so the index checked below can't be right merely by being a
    // default 0.
    follow({copyAction, doAction});
    // The 123 ms must not show up below: the script gets its time in whole seconds, while the
    // records in the log count milliseconds.
    clock.set(1'767'225'600'123); // 2026-01-01T00:00:00.123Z
    perform(1);
    // The script runs as a process of its own, so its call may be recorded only some time after
    // perform() has returned.
    ASSERT_TRUE(ask.waitForCalls(1));
    const QStringList args = ask.calls().first();
    ASSERT_EQ(args.size(), 1);
    const QJsonObject argument = QJsonDocument::fromJson(args.first().toUtf8()).object();
    EXPECT_EQ(argument, (QJsonObject{{"at", "2026-01-01T00:00:00Z"},
                                     {"call", "c1"},
                                     {"source", "action"},
                                     {"text", "Draft a reply to Ada"},
                                     {"label", "Draft the reply"},
                                     {"note", "n1"},
                                     {"index", 1},
                                     {"note_title", "Revert the deploy today"}}));
    // The prompt contains spaces, so a space alone proves nothing. What must be absent is the ": "
    // that indented output puts after a key.
    EXPECT_FALSE(args.first().contains(' ') && args.first().contains(": ")) << "compact JSON";
    EXPECT_TRUE(args.first().contains("\"index\":1"));
    // Starting the script is enough for the vote. The action stays at "running", as no later
    // record for it is written here.
    EXPECT_EQ(outcomes(), QStringList({"running ", "vote up action"}));
    EXPECT_EQ(card().actionStates.value(1).phase, PadActionState::Phase::Running);
}

TEST_F(NotebookActionsTest, DoArgumentHoldsNoLoneSurrogates) {
    FakeCli ask = installAsk();
    // 0xD83D is the first half of a surrogate pair without its second, so the string is not valid
    // UTF-16. It goes into the label, the prompt and the card's title, which all end up in the
    // argument.
    const QString stray = QString("Draft ") + QChar(0xD83D) + " reply";
    follow({QJsonObject{{"type", "do"}, {"label", stray}, {"prompt", stray}}}, stray);
    perform(0);
    ASSERT_TRUE(ask.waitForCalls(1));
    const QByteArray argument = ask.calls().first().first().toUtf8();
    EXPECT_TRUE(nlohmann::json::accept(argument.constData(), argument.constData() + argument.size()))
        << argument.constData();
    const QJsonObject parsed = QJsonDocument::fromJson(argument).object();
    for (const char* key : {"text", "label", "note_title"})
        EXPECT_EQ(parsed.value(key).toString(), "Draft \ufffd reply") << key;
}

TEST_F(NotebookActionsTest, DoWithoutTheScriptFailsWithoutAVote) {
    follow({doAction});
    QFile::remove(home.file("bin/kiv-ask"));
    perform(0);
    // The failure follows "running " rather than replacing it, and no vote comes after it.
    EXPECT_EQ(outcomes(), QStringList({"running ", "failed Kiv's scripts aren't installed"}));

    home.write("bin/kiv-ask", "#!/bin/sh\n", false);
    perform(0);
    // mid(2) skips the two records of the first attempt. There is a second attempt at all because
    // a failed action may be run again.
    EXPECT_EQ(outcomes().mid(2), QStringList({"running ", "failed Kiv's scripts aren't installed"}))
        << "a script that is not executable counts as missing";
}

TEST_F(NotebookActionsTest, DoWhoseScriptCannotStartFailsButStillVotes) {
    // This script exists and is executable, so it doesn't count as missing. The interpreter after
    // #! is what doesn't exist, so the start itself fails, and unlike a missing script that still
    // leaves a vote.
    home.write("bin/kiv-ask", "#!/nonexistent/interpreter\n", true);
    follow({doAction});
    perform(0);
    EXPECT_EQ(outcomes(), QStringList({"running ", "failed Couldn't start: No such file or directory",
                                       "vote up action"}));
}

TEST_F(NotebookActionsTest, DoWhileNoCallIsFollowedWritesNothing) {
    FakeCli ask = installAsk();
    follow({doAction});
    // Copied while the call is still followed, so that perform() gets a proper card and only the
    // lack of a call can stop it.
    const PadNote held = card();
    log->setPinned(std::nullopt);
    log->poll(); // calls/current names nothing: no call is followed
    ASSERT_FALSE(log->call());
    NotebookActions::perform(*log, held, 0, services);
    EXPECT_TRUE(ask.calls().isEmpty());
    // appended() reads the file of c1 directly, so it would show a record written there even
    // though the log has let go of the call.
    EXPECT_TRUE(appended().isEmpty());
}

TEST_F(NotebookActionsTest, ADoubleClickRunsTheActionOnce) {
    FakeCli ask = installAsk();
    follow({doAction});
    const PadNote drawn = card(); // what the view holds for both clicks
    NotebookActions::perform(*log, drawn, 0, services);
    // This copy was taken before the first click and doesn't say Running, so the card passed in is
    // not enough to go by: the log's current state has to stop the second run.
    NotebookActions::perform(*log, drawn, 0, services);
    ASSERT_TRUE(ask.waitForCalls(1));
    // A second script would start in the background, so the pause gives it time to show up before
    // the calls are counted.
    QThread::msleep(300);
    EXPECT_EQ(ask.calls().size(), 1);
    EXPECT_EQ(outcomes(), QStringList({"running ", "vote up action"}));
}

TEST_F(NotebookActionsTest, RunningAndDoneActionsDoNotRunAgainButFailedOnesDo) {
    follow({copyAction, copyAction, copyAction});
    // The states are planted as log records without any click, so the card has no vote yet and the
    // retry of index 2 still adds one.
    for (const auto& [index, state] : {std::pair{0, "running"}, std::pair{1, "done"}, std::pair{2, "failed"}})
        log->append(QJsonObject{{"type", "action"}, {"note", "n1"}, {"index", index}, {"state", state}},
                    clock.now());
    const int before = appended().size();
    perform(0);
    perform(1);
    EXPECT_EQ(appended().size(), before);
    EXPECT_TRUE(clipboard.texts.isEmpty());
    perform(2);
    EXPECT_EQ(outcomes().mid(before), QStringList({"done Copied", "vote up action"}));
}

TEST_F(NotebookActionsTest, AnIndexOutsideTheActionsDoesNothing) {
    follow({copyAction});
    perform(-1);
    perform(1);
    EXPECT_TRUE(appended().isEmpty());
    EXPECT_TRUE(clipboard.texts.isEmpty());
}

TEST_F(NotebookActionsTest, ActingOnAThumbedDownCardKeepsItsVote) {
    follow({copyAction});
    log->vote(card(), false, "off topic", "thumb");
    perform(0);
    EXPECT_EQ(card().vote, false);
    EXPECT_EQ(card().reason, "off topic");
    // A down vote is a vote too: the action runs and records its outcome, but no "vote up action"
    // follows.
    EXPECT_EQ(outcomes(), QStringList({"vote down thumb", "done Copied"}));
}

struct InferRow {
    const char* name;
    std::optional<QString> existing; // the source of a vote the card already has (up), or none
    QString source;
    QStringList expected; // records appended by the inference
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter.
// Without it, a struct it can't print appears as raw bytes.
void PrintTo(const InferRow& row, std::ostream* os) {
    *os << row.name;
}

// In the last three rows the existing vote blocks the new one, whether it was given by thumb, by
// sharing or was itself inferred.
const InferRow inferRows[] = {
    {"ActionOnAnUnvotedCard", std::nullopt, "action", {"vote up action"}},
    {"LinkOnAnUnvotedCard", std::nullopt, "link", {"vote up link"}},
    {"ReadAloudOnAnUnvotedCard", std::nullopt, "read_aloud", {"vote up read_aloud"}},
    {"AThumbVoteStays", "thumb", "link", {}},
    {"AShareVoteStays", "share", "action", {}},
    {"AnInferredVoteStays", "read_aloud", "link", {}},
};

class InferVote : public NotebookActionsTest, public testing::WithParamInterface<InferRow> {};

TEST_P(InferVote, VotesUpOnlyACardWithoutAVote) {
    follow({});
    const InferRow& row = GetParam();
    if (row.existing) log->vote(card(), true, "", *row.existing);
    // Counted after the existing vote is cast, so mid(before) holds just what the inference adds.
    const int before = appended().size();
    NotebookActions::inferVote(*log, card(), row.source);
    EXPECT_EQ(outcomes().mid(before), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, InferVote, testing::ValuesIn(inferRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotebookActionsTest, InferVoteOnACardNoLongerInTheNotebookWritesNothing) {
    follow({});
    const PadNote gone = card();
    log->remove(gone);
    // Counted after remove(), so a record written by the removal itself doesn't matter.
    const int before = appended().size();
    NotebookActions::inferVote(*log, gone, "link");
    EXPECT_EQ(appended().size(), before);
}

struct SpeechRow {
    const char* name;
    QList<std::pair<const char*, double>> lines; // text and seconds after the start
    QString joined;                              // what the last line is matched as
};

void PrintTo(const SpeechRow& row, std::ostream* os) {
    *os << row.name;
}

// A line counts only while it is less than twenty seconds older than the newest: 19.9 s is in, 20
// s is out. In the last row the newest line is at 25 s, so "one" is 25 s old and goes, while "two"
// is 15 s old and stays.
const SpeechRow speechRows[] = {
    {"ThreeLinesWithinTwentySecondsAreJoined",
     {{"budget", 0}, {"moves to", 5}, {"friday", 19.9}},
     "budget moves to friday"},
    {"AFourthLineDropsTheFirst", {{"one", 0}, {"two", 1}, {"three", 2}, {"four", 3}}, "two three four"},
    {"ALineTwentySecondsLaterIsAlone", {{"one", 0}, {"two", 20}}, "two"},
    {"OnlyLinesYoungerThanTwentySecondsStay", {{"one", 0}, {"two", 10}, {"three", 25}}, "two three"},
};

class RecentSpeech : public testing::TestWithParam<SpeechRow> {};

TEST_P(RecentSpeech, KeepsTheLastThreeLinesOfTheLastTwentySeconds) {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    NotebookActions::RecentSpeech recent;
    QString joined;
    for (const auto& [text, seconds] : GetParam().lines)
        joined = NotebookActions::remember(recent, text, start.addMSecs(qint64(seconds * 1000)));
    EXPECT_EQ(joined, GetParam().joined);
    // The stored lines have to be trimmed too, not just the joined text, or the list would grow
    // with each line spoken.
    EXPECT_LE(recent.size(), NotebookActions::recentLines);
}

INSTANTIATE_TEST_SUITE_P(Rows, RecentSpeech, testing::ValuesIn(speechRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotebookActionsTest, HeardMatchesACardReadOutOverSeveralLines) {
    follow({});
    NotebookActions::RecentSpeech recent;
    NotebookActions::heard(*log, recent, "so we revert", clock.now());
    EXPECT_FALSE(card().vote);
    // Three seconds is well inside the window, so the next line is matched as "so we revert the
    // deploy today", which contains the card's title apart from the capital R. Neither line would
    // do alone.
    clock.advance(3);
    NotebookActions::heard(*log, recent, "the deploy today", clock.now());
    EXPECT_EQ(card().vote, true);
    EXPECT_EQ(card().voteSource, "read_aloud");
}

} // namespace
