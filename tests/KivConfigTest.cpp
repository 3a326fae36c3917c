/*
 * Exercises the settings store through its static functions and the files it leaves on disk. The
 * fixture cases start without a config file, act through set, project or hand-written bytes, and
 * then compare parsed values, raw text or both. One case drops privileges in a child process to
 * meet a file it may write but not read, and another writes from eight threads at once. The last
 * case checks path shortening on plain strings and needs no file.
 */
#include "core/KivConfig.h"

#include "core/ClaudeTrust.h"
#include "core/KivHome.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

class KivConfigTest : public testing::Test {
protected:
    void SetUp() override {
        // The path stays the same from case to case. A config left behind would break the
        // missing-file case, and an old .corrupt copy could pass for one the current case should
        // have made.
        QFile::remove(KivConfig::url());
        QFile::remove(KivConfig::url() + ".corrupt");
    }
    // Plants bytes without going through KivConfig, so a case can start from wrong types or broken
    // JSON. The QFile closes when it goes out of scope, so the content is on disk once this
    // returns.
    void write(const QByteArray& bytes) {
        QDir().mkpath(KivHome::root());
        QFile f(KivConfig::url());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(KivConfigTest, MissingFileReadsEmptyAndFirstSetWritesOneKey) {
    EXPECT_TRUE(KivConfig::read().isEmpty());
    EXPECT_FALSE(KivConfig::boolean("setupCompleted"));
    KivConfig::set("setupCompleted", QJsonValue(true));
    EXPECT_EQ(KivConfig::boolean("setupCompleted"), true);
    EXPECT_EQ(QJsonDocument::fromJson(readFile(KivConfig::url())).object(),
              QJsonObject({{"setupCompleted", true}}));
}

TEST_F(KivConfigTest, WrongTypesReadAsMissingAndOtherKeysSurvive) {
    // Two keys hold the wrong type for the accessor that reads them: text where boolean looks and
    // a number where string looks. "zeta" comes first here so that the sorting checks below have
    // something to move.
    write(R"({"zeta": [1, 2], "setupCompleted": "yes", "project": 3})");
    EXPECT_FALSE(KivConfig::boolean("setupCompleted"));
    // This asks whether a value is present: the number 3 must not come back as the text "3".
    EXPECT_FALSE(KivConfig::string("project"));
    EXPECT_FALSE(KivConfig::projectIsChosen());
    KivConfig::set("pavixCLI", QJsonValue("allowed"));
    const QByteArray text = readFile(KivConfig::url());
    // Order is checked in the raw text, because a parsed object would not show how the file was
    // written.
    EXPECT_LT(text.indexOf("pavixCLI"), text.indexOf("project")) << "keys are sorted";
    EXPECT_LT(text.indexOf("setupCompleted"), text.indexOf("zeta"));
    EXPECT_TRUE(text.contains("\n    ")) << "pretty-printed";
    EXPECT_EQ(KivConfig::read().value("zeta"), QJsonArray({1, 2}));
}

TEST_F(KivConfigTest, RemovingAMissingKeyRewritesTheSameContent) {
    write(R"({"b":1,"a":2})");
    KivConfig::set("missing", std::nullopt);
    // Parsed objects are compared, so the order of "b" and "a" in the file does not matter here.
    EXPECT_EQ(KivConfig::read(), QJsonObject({{"a", 2}, {"b", 1}}));
}

TEST_F(KivConfigTest, UnparsableFileIsKeptAsideNotLost) {
    // The first is valid JSON but an array, not an object; the second does not parse. Both must
    // end up in the .corrupt copy.
    for (const QByteArray& bad : {QByteArray("[1, 2]"), QByteArray("{not json")}) {
        // Run again by hand, so the second round finds neither the config nor the .corrupt copy of
        // the first.
        SetUp();
        write(bad);
        EXPECT_TRUE(KivConfig::read().isEmpty());
        KivConfig::set("setupCompleted", QJsonValue(true));
        EXPECT_EQ(KivConfig::read(), QJsonObject({{"setupCompleted", true}}));
        EXPECT_EQ(readFile(KivConfig::url() + ".corrupt"), bad);
    }
}

// Run as a user who may not read config.json (root reads everything, so a child drops to nobody).
void setAsUnprivilegedReader(const QString& key, const QJsonValue& value) {
    if (::geteuid() != 0) {
        KivConfig::set(key, value);
        return;
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once setuid has given up root, the process may no longer change
        // its group. Exit code 3 tells a failed drop from a finished one, and the parent's check
        // for 0 reports it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        // The child leaves through _exit, so it runs no exit handlers and flushes no output
        // buffers copied from the parent.
        KivConfig::set(key, value);
        ::_exit(0);
    }
    int status = 0;
    // A failed ASSERT returns from this helper and not from its caller, which still goes on to
    // restore the permissions.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(KivConfigTest, AFileThatCannotBeReadKeepsItsKeys) {
    const QByteArray kept = R"({"pavixCLI": "allowed", "project": "/x", "setupCompleted": true})";
    write(kept);
    // Anyone may reach the data root and write in it, so only the file's own mode protects it.
    QList<std::pair<QString, QFile::Permissions>> folders;
    for (QString dir = KivHome::root(); dir.startsWith(TempHome::processHome());
         dir = QFileInfo(dir).path()) {
        // The old mode is noted before it is changed, folder by folder from the data root up to
        // the process home, so the loop further down can put each one back.
        folders.append({dir, QFile::permissions(dir)});
        ASSERT_TRUE(QFile::setPermissions(dir, QFile::Permissions(0x7777)));
    }
    // Writable but not readable by the one who saves: a rewrite would go through.
    if (::geteuid() == 0) {
        // As root, the file goes to the user the child turns into. The owner-only mode set next
        // then applies to the child, which may write the file but not read it.
        ASSERT_EQ(::chown(KivConfig::url().toUtf8().constData(), 65534, 65534), 0);
    }
    ASSERT_TRUE(QFile::setPermissions(KivConfig::url(), QFile::WriteOwner));
    setAsUnprivilegedReader("agentInstructions", QJsonValue("Be brief."));
    // Readable again before the checks, since without root readFile and read could not open it
    // either.
    QFile::setPermissions(KivConfig::url(), QFile::ReadOwner | QFile::WriteOwner);
    for (const auto& [dir, permissions] : folders)
        QFile::setPermissions(dir, permissions);
    EXPECT_EQ(readFile(KivConfig::url()), kept) << "nothing was written over it";
    EXPECT_FALSE(KivConfig::read().contains("agentInstructions"));

    // Something other than a file stands in its place: nothing is written, nothing read.
    QFile::remove(KivConfig::url());
    ASSERT_TRUE(QDir().mkpath(KivConfig::url()));
    KivConfig::set("setupCompleted", QJsonValue(true));
    EXPECT_TRUE(QFileInfo(KivConfig::url()).isDir());
    EXPECT_TRUE(KivConfig::read().isEmpty());
    // QFile::remove does not delete a folder, so SetUp of the next case could not clear this away.
    QDir(KivConfig::url()).removeRecursively();
}

TEST_F(KivConfigTest, ConcurrentChangesAreNotLost) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // The threads share no key: k0_0 to k7_9 make 8 × 10 = 80. A set that wrote back a
            // stale copy of the file would drop keys of another thread and leave fewer.
            for (int i = 0; i < 10; ++i)
                KivConfig::set(QString("k%1_%2").arg(t).arg(i), QJsonValue(i));
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(KivConfig::read().size(), 80);
}

TEST_F(KivConfigTest, ProjectFallsBackToATrustedWorkspace) {
    QFile::remove(ClaudeTrust::configPath());
    KivConfig::set("project", QJsonValue(KivHome::root() + "/deleted-folder"));
    EXPECT_EQ(KivConfig::project(), KivConfig::workspace());
    EXPECT_TRUE(QFileInfo(KivConfig::workspace()).isDir());
    // A stored text counts as a choice even though its folder is gone, unlike the number 3 in the
    // wrong-types case.
    EXPECT_TRUE(KivConfig::projectIsChosen());
    EXPECT_FALSE(QFile::exists(ClaudeTrust::configPath())) << "an unreadable configuration is not created";

    QFile claude(ClaudeTrust::configPath());
    ASSERT_TRUE(claude.open(QIODevice::WriteOnly));
    claude.write(R"({"numStartups": 12, "projects": {}})");
    claude.close();
    // Called for its side effect: now that the Claude configuration exists, falling back to the
    // workspace also marks it as trusted there.
    KivConfig::project();
    EXPECT_EQ(ClaudeTrust::trusted(KivConfig::workspace()), true);

    QDir().mkpath(KivHome::root() + "/chosen");
    KivConfig::set("project", QJsonValue(KivHome::root() + "/chosen"));
    EXPECT_EQ(KivConfig::project(), KivHome::root() + "/chosen");
    // SetUp clears the config and its .corrupt copy but not this file, so the case removes it
    // itself.
    QFile::remove(ClaudeTrust::configPath());
}

TEST(KivConfigTilde, ShortensTheHomeFolderOnly) {
    EXPECT_EQ(KivConfig::tildeFor("/home/ada", "/home/ada"), "~");
    EXPECT_EQ(KivConfig::tildeFor("/home/ada/work", "/home/ada"), "~/work");
    // The match must end at a folder boundary: "/home/adam" begins with the text "/home/ada" but
    // is another folder.
    EXPECT_EQ(KivConfig::tildeFor("/home/adam/work", "/home/ada"), "/home/adam/work");
    EXPECT_EQ(KivConfig::tildeFor("/srv", "/home/ada"), "/srv");
}
