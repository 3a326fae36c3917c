/*
 * Checks where the data root, the wiki folder and the link to the bundled scripts end up. The path
 * rules get the home folder, the configured value and the build as arguments, so those cases need
 * no environment set up. The script cases work on real folders and links in a TempHome. The last
 * of them also sets the process-wide main bundle before it asks for the link.
 */
#include "core/KivHome.h"

#include "platform/Bundle.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

struct RootCase {
    const char* name;
    // nullopt is a value that was not set, the empty string one that was set to nothing; the rows
    // expect the default folder for both.
    std::optional<QString> kivHome;
    QString build;
    QString expected;
};

class DataRoot : public testing::TestWithParam<RootCase> {};

TEST_P(DataRoot, FollowsKivHomeOrTheBuild) {
    const RootCase& c = GetParam();
    EXPECT_EQ(KivHome::resolveRoot(c.kivHome, "/home/ada", c.build), c.expected);
}

// An absolute value wins and is kept as written, ".." and the trailing slash included, while an
// empty or relative one is ignored. Otherwise the build decides: prod gives ".pavix", and staging
// and dev are appended to it, as in ".pavixstaging".
INSTANTIATE_TEST_SUITE_P(
    Rules, DataRoot,
    testing::Values(RootCase{"unset", std::nullopt, "prod", "/home/ada/.pavix/kiv"},
                    RootCase{"empty", QString(""), "prod", "/home/ada/.pavix/kiv"},
                    RootCase{"relative", QString("data/kiv"), "prod", "/home/ada/.pavix/kiv"},
                    RootCase{"absolute_unchanged", QString("/srv/kiv/../x/"), "prod", "/srv/kiv/../x/"},
                    RootCase{"staging", std::nullopt, "staging", "/home/ada/.pavixstaging/kiv"},
                    RootCase{"dev", std::nullopt, "dev", "/home/ada/.pavixdev/kiv"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KivHome, TildeShortensOnlyBelowHome) {
    EXPECT_EQ(KivHome::tildeUnder("/home/ada/.pavix/kiv", "", "/home/ada"), "~/.pavix/kiv");
    EXPECT_EQ(KivHome::tildeUnder("/home/ada/.pavix/kiv", "agent.json", "/home/ada"),
              "~/.pavix/kiv/agent.json");
    EXPECT_EQ(KivHome::tildeUnder("/srv/kiv", "agent.json", "/home/ada"), "/srv/kiv/agent.json");
    // The home folder itself stays as it is, unlike in KivConfig::tildeFor, which turns it into
    // "~".
    EXPECT_EQ(KivHome::tildeUnder("/home/ada", "", "/home/ada"), "/home/ada");
    EXPECT_EQ(KivHome::tildeUnder("/home/adam/kiv", "", "/home/ada"), "/home/adam/kiv");
    // Paths are tidied before they are compared: "x/..", the double slash and the slash after the
    // home folder leave no trace in the result.
    EXPECT_EQ(KivHome::tildeUnder("/home/ada/x/../kiv", "a//b", "/home/ada/"), "~/kiv/a/b");
}

TEST(WikiHome, UsesKivWikiLiterally) {
    EXPECT_EQ(WikiHome::resolve(QString("/notes/wiki"), "/root/kiv"), "/notes/wiki");
    EXPECT_EQ(WikiHome::resolve(QString(""), "/root/kiv"), "/root/kiv/wiki");
    EXPECT_EQ(WikiHome::resolve(std::nullopt, "/root/kiv"), "/root/kiv/wiki");
    // Nothing expands the tilde, so "~/wiki" is an ordinary relative path and lands below the
    // working directory, in a folder named "~".
    EXPECT_EQ(WikiHome::resolve(QString("~/wiki"), "/root/kiv"), QDir::currentPath() + "/~/wiki");
}

TEST(KivHome, RootComesFromTheEnvironmentOnce) {
    // This equality lets a test write files under processDataRoot and have the code under test
    // find them through KivHome.
    EXPECT_EQ(KivHome::root(), TempHome::processDataRoot());
}

TEST(Scripts, PlaceLinkReplacesOnlyLinks) {
    TempHome home;
    QDir().mkpath(home.file("bin-a"));
    QDir().mkpath(home.file("bin-b"));
    const QString link = home.file("root/bin");

    ASSERT_TRUE(Scripts::placeLink(link, home.file("bin-a")));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), home.file("bin-a"));
    EXPECT_TRUE(Scripts::placeLink(link, home.file("bin-a"))) << "a right link is kept";

    ASSERT_TRUE(Scripts::placeLink(link, home.file("bin-b"))) << "a stale link is replaced";
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), home.file("bin-b"));

    const QString folder = home.file("root2/bin");
    home.write("root2/bin/precious.txt", "keep me");
    // A real folder in the place of the link is refused, and the file inside it must survive the
    // attempt.
    EXPECT_FALSE(Scripts::placeLink(folder, home.file("bin-a")));
    EXPECT_EQ(readFile(home.file("root2/bin/precious.txt")), "keep me");

    const QString file = home.write("root3/bin", "a file");
    EXPECT_FALSE(Scripts::placeLink(file, home.file("bin-a")));
    EXPECT_EQ(readFile(file), "a file");
}

TEST(Scripts, LinkBinPointsTheDataRootAtTheBundleScripts) {
    TempHome home;
    home.write("Kiv.app/Contents/Info.plist",
               "<plist><dict><key>CFBundleIdentifier</key><string>org.pavix.kiv</string></dict></plist>");
    home.write("Kiv.app/Contents/Resources/bin/kiv-agent", "#!/bin/sh\n", true);
    // Must come before linkBin, which takes the target of the link from the main bundle.
    Bundle::setMainForTesting(home.file("Kiv.app"));
    Scripts::linkBin();
    EXPECT_EQ(QFileInfo(Scripts::binLink()).symLinkTarget(), home.file("Kiv.app/Contents/Resources/bin"));
    EXPECT_TRUE(Scripts::exists("kiv-agent"));
    EXPECT_FALSE(Scripts::exists("kiv-recap"));
    // Just the path is compared; this bundle is given no claude-plugin folder.
    EXPECT_EQ(Scripts::plugin(), home.file("Kiv.app/Contents/Resources/claude-plugin"));
    // Removed so that no later case finds a link into this case's folder.
    QFile::remove(Scripts::binLink());
}
