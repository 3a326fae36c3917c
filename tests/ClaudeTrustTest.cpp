/*
 * Checks how trust for a folder is read from and written to one JSON config file. The fixture
 * removes that file around each test, so a test starts with none unless it seeds one through
 * write(). Answers have three values: nullopt when the file is absent, broken or nested too deep,
 * false when it was read but holds no trust, and true once trust() has run. The other checks hold
 * trust() to changing no more than it must.
 */
#include "core/ClaudeTrust.h"

#include "platform/Log.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

class ClaudeTrustTest : public testing::Test {
protected:
    void SetUp() override { QFile::remove(ClaudeTrust::configPath()); }
    void TearDown() override { QFile::remove(ClaudeTrust::configPath()); }
    // Replaces the whole file, and closing f on return puts the bytes on disk before ClaudeTrust
    // reads them. A failed ASSERT leaves only this helper, so the calling test still runs on.
    void write(const QByteArray& bytes) {
        QFile f(ClaudeTrust::configPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    TempHome folders;
};

TEST_F(ClaudeTrustTest, NoFileIsUnknownAndTrustCreatesIt) {
    const QString folder = folders.file("work");
    QDir().mkpath(folder);
    EXPECT_EQ(ClaudeTrust::trusted(folder), std::nullopt);
    ClaudeTrust::trust(folder);
    EXPECT_EQ(ClaudeTrust::trusted(folder), true);
    EXPECT_TRUE(readFile(ClaudeTrust::configPath()).contains("\"projects\""));
}

TEST_F(ClaudeTrustTest, InvalidFileIsNeverOverwritten) {
    write("{broken");
    EXPECT_EQ(ClaudeTrust::trusted(folders.path()), std::nullopt);
    ClaudeTrust::trust(folders.path());
    EXPECT_EQ(readFile(ClaudeTrust::configPath()), "{broken");
}

TEST_F(ClaudeTrustTest, OtherMembersKeepTheirOrderAndValues) {
    const QString folder = folders.path();
    write(("{\"zebra\": 1, \"numbers\": 1.50, \"projects\": {\"" + folder +
           "\": {\"allowedTools\": [], \"hasTrustDialogAccepted\": \"true\"}}, \"alpha\": true}")
              .toUtf8());
    EXPECT_EQ(ClaudeTrust::trusted(folder), false) << "the text \"true\" is not trust";
    ClaudeTrust::trust(folder);
    const QByteArray text = readFile(ClaudeTrust::configPath());
    EXPECT_LT(text.indexOf("zebra"), text.indexOf("alpha")) << "key order survives";
    // The value has to survive, not its spelling: both 1.50 and 1.5 pass.
    EXPECT_TRUE(text.contains("1.5")) << text.constData();
    EXPECT_TRUE(text.contains("allowedTools"));
    EXPECT_EQ(ClaudeTrust::trusted(folder), true);

    const auto modified = QFileInfo(ClaudeTrust::configPath()).lastModified();
    // Setting the mode touches no content, so the modification time still dates from the first
    // trust().
    QFile::setPermissions(ClaudeTrust::configPath(), QFile::ReadOwner | QFile::WriteOwner);
    ClaudeTrust::trust(folder);
    EXPECT_EQ(QFileInfo(ClaudeTrust::configPath()).lastModified(), modified)
        << "nothing changed, nothing written";
}

TEST_F(ClaudeTrustTest, LinkedFolderIsTrustedUnderBothPaths) {
    QDir().mkpath(folders.file("real"));
    QFile::link(folders.file("real"), folders.file("linked"));
    write("{}");
    // One call through the link writes two keys, the path as given and the canonical one, so that
    // a later question by either path finds an entry.
    ClaudeTrust::trust(folders.file("linked"));
    const QByteArray text = readFile(ClaudeTrust::configPath());
    EXPECT_TRUE(text.contains(folders.file("linked").toUtf8()));
    EXPECT_TRUE(text.contains(QFileInfo(folders.file("real")).canonicalFilePath().toUtf8()));
    EXPECT_EQ(ClaudeTrust::trusted(folders.file("real")), true);
}

namespace {

// Gives arrays inside one another: nested(3) is [[[]]].
QByteArray nested(int depth) {
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

} // namespace

TEST_F(ClaudeTrustTest, DeeplyNestedFileIsRefusedBeforeParsingAndLeftAlone) {
    // Parsing and rewriting recurse per level: 50,000 levels in an unrelated key once overflowed the stack.
    const QByteArray deep = "{\"projects\": {}, \"history\": " + nested(50000) + "}";
    write(deep);
    QStringList logged;
    Log::setSink([&](const QString&, Log::Level, const QString& message) { logged << message; });
    EXPECT_EQ(ClaudeTrust::trusted(folders.path()), std::nullopt);
    ClaudeTrust::trust(folders.path());
    // The sink holds a reference to the local list, so it is removed before that list goes away.
    Log::setSink(nullptr);
    EXPECT_EQ(readFile(ClaudeTrust::configPath()), deep) << "left byte for byte";
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.first().contains("nested deeper")) << logged.first().toStdString();
}

TEST_F(ClaudeTrustTest, NestingUpToTheBoundIsReadAndBracketsInStringsDoNotCount) {
    const QString folder = folders.path();
    // The top-level object is one level, so the array may take the rest.
    write("{\"deep\": " + nested(ClaudeTrust::maxDepth - 1) + ", \"text\": \"" + QByteArray(5000, '[') +
          "\\\"[\"}");
    // False rather than nullopt shows that the file was accepted: the object and its maxDepth - 1
    // arrays make exactly maxDepth levels. The escaped quote in the text must not end the string
    // for the depth count.
    EXPECT_EQ(ClaudeTrust::trusted(folder), false);
    ClaudeTrust::trust(folder);
    EXPECT_EQ(ClaudeTrust::trusted(folder), true);
    EXPECT_TRUE(readFile(ClaudeTrust::configPath()).contains(QByteArray(5000, '[')));

    write("{\"deep\": " + nested(ClaudeTrust::maxDepth) + "}");
    EXPECT_EQ(ClaudeTrust::trusted(folder), std::nullopt) << "one level past the bound";
}

TEST_F(ClaudeTrustTest, ModeIsKeptAndANewFileIsTheOwnersOnly) {
    write("{}");
    QFile::setPermissions(ClaudeTrust::configPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ClaudeTrust::trust(folders.file("a"));
    // 0640 differs from the 0600 a new file gets below, so it shows the mode being carried over
    // and not set afresh.
    EXPECT_EQ(fileMode(ClaudeTrust::configPath()), 0640);

    QFile::remove(ClaudeTrust::configPath());
    ClaudeTrust::trust(folders.file("a"));
    EXPECT_EQ(fileMode(ClaudeTrust::configPath()), 0600);
}

// Each trust() has to read the file, add its folder and write it back. If two calls overlapped,
// the later write would drop the folder added by the earlier one, and one of the eight answers
// would not be true.
TEST_F(ClaudeTrustTest, TrustsFromSeveralThreadsKeepEveryFolder) {
    write("{\"keep\": 1}");
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([this, i] { ClaudeTrust::trust(folders.file("folder-" + QString::number(i))); });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ClaudeTrust::trusted(folders.file("folder-" + QString::number(i))), true) << i;
    // The member that was there first stays first, and new ones go after it.
    EXPECT_TRUE(readFile(ClaudeTrust::configPath()).startsWith("{\n  \"keep\": 1"));
}
