#include "core/ClaudeTrust.h"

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
    EXPECT_TRUE(text.contains("1.5")) << text.constData();
    EXPECT_TRUE(text.contains("allowedTools"));
    EXPECT_EQ(ClaudeTrust::trusted(folder), true);

    const auto modified = QFileInfo(ClaudeTrust::configPath()).lastModified();
    QFile::setPermissions(ClaudeTrust::configPath(), QFile::ReadOwner | QFile::WriteOwner);
    ClaudeTrust::trust(folder);
    EXPECT_EQ(QFileInfo(ClaudeTrust::configPath()).lastModified(), modified)
        << "nothing changed, nothing written";
}

TEST_F(ClaudeTrustTest, LinkedFolderIsTrustedUnderBothPaths) {
    QDir().mkpath(folders.file("real"));
    QFile::link(folders.file("real"), folders.file("linked"));
    write("{}");
    ClaudeTrust::trust(folders.file("linked"));
    const QByteArray text = readFile(ClaudeTrust::configPath());
    EXPECT_TRUE(text.contains(folders.file("linked").toUtf8()));
    EXPECT_TRUE(text.contains(QFileInfo(folders.file("real")).canonicalFilePath().toUtf8()));
    EXPECT_EQ(ClaudeTrust::trusted(folders.file("real")), true);
}

TEST_F(ClaudeTrustTest, ModeIsKeptAndANewFileIsTheOwnersOnly) {
    write("{}");
    QFile::setPermissions(ClaudeTrust::configPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ClaudeTrust::trust(folders.file("a"));
    EXPECT_EQ(fileMode(ClaudeTrust::configPath()), 0640);

    QFile::remove(ClaudeTrust::configPath());
    ClaudeTrust::trust(folders.file("a"));
    EXPECT_EQ(fileMode(ClaudeTrust::configPath()), 0600);
}

TEST_F(ClaudeTrustTest, TrustsFromSeveralThreadsKeepEveryFolder) {
    write("{\"keep\": 1}");
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([this, i] { ClaudeTrust::trust(folders.file("folder-" + QString::number(i))); });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ClaudeTrust::trusted(folders.file("folder-" + QString::number(i))), true) << i;
    EXPECT_TRUE(readFile(ClaudeTrust::configPath()).startsWith("{\n  \"keep\": 1"));
}
