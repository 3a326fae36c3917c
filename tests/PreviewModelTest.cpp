/*
 * Checks which call the preview model shows, which spoken lines it keeps, and how it shuts down.
 * Calls enter through callChanged and lines through addLine; the tests then read the notebook's
 * pinned call, the peek list and the change signal. Most build the model with false and drive it
 * by hand, while the last one passes true and lets a fake command line program feed it. The tests
 * that use the Kiv home folder work on shared paths there, so they clear up after themselves.
 */
#include "model/PreviewModel.h"

#include "core/KivHome.h"
#include "notebook/NotebookLog.h"
#include "support/Fakes.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Times are offsets from one fixed moment, so the gap between two lines is exact and does not
// depend on when the test runs.
SpokenLine line(int id, int secondsAfterStart, const QString& text = "words") {
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    return {id, "Ada Lovelace", text, start.addSecs(secondsAfterStart)};
}

QList<int> ids(const QList<SpokenLine>& lines) {
    QList<int> result;
    for (const SpokenLine& l : lines)
        result << l.id;
    return result;
}

} // namespace

TEST(PreviewModel, PinsTheSmallestLiveCallAndKeepsThePinWhenCallsEnd) {
    PreviewModel model(false);
    QSignalSpy changed(&model, &PreviewModel::callsChanged);
    model.callChanged("staging", QString("bbbb"));
    // "aaaa" sorts before "bbbb", so the pin moves to it although it was reported later; "cccc"
    // sorts after both and moves nothing.
    model.callChanged("prod", QString("aaaa"));
    EXPECT_EQ(model.notebookLog().pinned(), "aaaa");
    model.callChanged("dev", QString("cccc"));
    EXPECT_EQ(model.notebookLog().pinned(), "aaaa") << "string order, whichever build reported last";

    // Set while calls are live, so that the check further down shows that call changes alone clear
    // it again.
    model.setClaudeMissing(true);
    model.callChanged("prod", std::nullopt);
    // With "aaaa" gone the live calls are "bbbb" and "cccc", and the smaller one takes the pin.
    EXPECT_EQ(model.notebookLog().pinned(), "bbbb");
    model.callChanged("staging", std::nullopt);
    model.callChanged("dev", std::nullopt);
    EXPECT_TRUE(model.calls().isEmpty());
    EXPECT_EQ(model.notebookLog().pinned(), "cccc") << "the notebook keeps showing the last call";
    EXPECT_FALSE(model.claudeMissing());
    // Three starts and three ends, each of which changed the list of calls: six signals.
    EXPECT_EQ(changed.count(), 6);

    model.setCalls({});
    EXPECT_EQ(changed.count(), 6) << "an equal value does not notify";
}

TEST(PreviewModel, PeekKeepsFollowedCallsLinesForFiveAndAHalfMinutes) {
    PreviewModel model(false);
    model.callChanged("prod", QString("call-1"));
    model.addLine("call-1", line(1, 0));
    model.addLine("call-1", line(2, 1));
    // Only call-1 has been reported as live, so this line has no place to go and must not show up
    // in the peek.
    model.addLine("call-2", line(3, 2));
    EXPECT_EQ(ids(model.peek()), QList<int>({1, 2})) << "a call neither live nor the notebook's is ignored";

    model.addLine("call-1", line(2, 5, "other text"));
    EXPECT_EQ(model.peek().at(1).text, "words") << "a repeated id changes nothing";

    model.addLine("call-1", line(4, 0));
    EXPECT_EQ(ids(model.peek()), QList<int>({1, 4, 2})) << "sorted by time, new equal times last";

    model.addLine("call-1", line(5, 330));
    EXPECT_EQ(ids(model.peek()), QList<int>({2, 5})) << "exactly 330 s behind is dropped, 329 s stays";

    // 430 s behind the newest line, so the same limit applies to late arrivals: age counts from
    // the newest time, not from the order of arrival.
    model.addLine("call-1", line(6, -100));
    EXPECT_EQ(ids(model.peek()), QList<int>({2, 5})) << "a line far older than the newest is dropped";
}

TEST(PreviewModel, LastCallIsTheNewestUuidFolderWithALog) {
    const QString calls = KivHome::root() + "/calls";
    // A call folder left by another test would be found as the last call, so the test starts from
    // an empty place.
    QDir(calls).removeRecursively();
    EXPECT_FALSE(PreviewModel::lastCall());

    const QString older = "0E0F1A2B-0000-4000-8000-000000000001";
    const QString newer = "0e0f1a2b-0000-4000-8000-000000000002";
    TempHome scratch;
    // The last name has one digit too few in its final group. Its log is written after all the
    // others, so it would win if the name were not checked. The two valid names differ in letter
    // case, and both forms count.
    for (const QString& name :
         {older, QString("debug"), newer, QString("0E0F1A2B-0000-4000-8000-00000000000")}) {
        QDir().mkpath(calls + '/' + name);
        QFile log(NotebookLog::url(name));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // Keeps the file times apart; logs written in the same instant would leave the newest one
        // undecided.
        QThread::msleep(20);
    }
    QDir().mkpath(calls + "/0E0F1A2B-0000-4000-8000-000000000003"); // no log inside
    EXPECT_EQ(PreviewModel::lastCall(), newer);
    EXPECT_GT(PreviewModel::logDate(newer), PreviewModel::logDate(older));
    EXPECT_EQ(PreviewModel::logDate("missing"), PreviewModel::distantPast());
    QDir(calls).removeRecursively();
}

TEST(PreviewModel, UuidForm) {
    EXPECT_TRUE(isUUID("0E0F1A2B-0000-4000-8000-000000000001"));
    EXPECT_FALSE(isUUID("{0E0F1A2B-0000-4000-8000-000000000001}"));
    // A digit stands where the first dash belongs, so the length is still the right 36 characters
    // and only a check of the dash positions can refuse it.
    EXPECT_FALSE(isUUID("0E0F1A2B00000-4000-8000-000000000001"));
    EXPECT_FALSE(isUUID("debug"));
}

TEST(Mailto, EncodesEachPartForItsPlace) {
    // An unescaped "&" would end the subject and begin another query field, so it has to become
    // %26. The "@" stays, since it divides the address.
    EXPECT_EQ(mailto("ada lovelace@example.org", "Fish & chips", "")->toEncoded(),
              "mailto:ada%20lovelace@example.org?subject=Fish%20%26%20chips");
    EXPECT_EQ(mailto("a@b.c", "", "")->toEncoded(), "mailto:a@b.c");
    // Many mail programs read a bare "+" as a space, and a bare "#" would cut the link off at a
    // fragment. Both are therefore escaped, as is the line break, which becomes %0A.
    EXPECT_EQ(mailto("a@b.c", "1+1=2?", "line one\nline #2")->toEncoded(),
              "mailto:a@b.c?subject=1%2B1%3D2%3F&body=line%20one%0Aline%20%232");
}

// Quitting while a call check runs: the model stops the call watcher's queue and streams before it frees
// the speech follower that a finishing check tells of the new call. The address-sanitizer build turns
// the other order into a heap-use-after-free report.
TEST(PreviewModelLive, DestroyedMidCheckStopsTheWatchersFirst) {
    const QString root = KivHome::root();
    QDir().mkpath(root);
    QFile config(root + "/config.json");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"pavixCLI": "allowed", "setupCompleted": true})");
    config.close();
    QDir().mkpath(root + "/pavix");
    FakeCli cli = FakeCli::installAt(root + "/pavix/pavix");
    cli.setAnswer({"--format", "json", "capture", "follow"}, QByteArray()); // the stream ends: a check
    FakeCli::Answer slowShow;
    slowShow.out = R"({"id":"5a1d2c3b-4e5f-4a6b-8c7d-9e0f1a2b3c4d","state":"active",)"
                   R"("participants":[{"full_name":"Ada Lovelace"}]})";
    // Holds the check open for 1.5 s, long enough for the model to be destroyed in the middle of
    // it.
    slowShow.sleep = 1.5;
    cli.setAnswer({"--format", "json", "call", "show"}, slowShow);

    auto model = std::make_unique<PreviewModel>(true);
    const auto showing = [&] {
        // The first two arguments of this call are "--format json", so the command itself starts
        // at index 2.
        for (const QStringList& call : cli.calls())
            if (call.mid(2, 2) == QStringList({"call", "show"})) return true;
        return false;
    };
    ASSERT_TRUE(waitFor(showing, 20)) << "the watcher never checked the call";
    // Only the check writes call.json, and its answer is still on the way. Finding the file right
    // after this line therefore means that the destructor waited for the check to finish.
    model.reset(); // the check is still waiting for its answer
    EXPECT_TRUE(QFile::exists(root + "/call.json"))
        << "the check in flight finished before the teardown ended";

    QFile::remove(root + "/call.json");
    QFile::remove(root + "/config.json");
    QFile::remove(root + "/pavix/pavix");
}
