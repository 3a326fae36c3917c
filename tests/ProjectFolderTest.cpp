/*
 * Checks that a path counts as the home folder when it leads to the same directory, however it is
 * spelled or linked, and that its parent, a subfolder and a missing path do not.
 */
#include "setup/ProjectFolder.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(ProjectFolder, TheHomeFolderIsRecognisedThroughLinksAndSpellings) {
    TempHome temp;
    const QString home = temp.file("home");
    QDir().mkpath(home + "/Code");
    ASSERT_TRUE(QFile::link(home, temp.file("home-link")));
    // A link to a link: following one level is not enough to reach the folder.
    ASSERT_TRUE(QFile::link(temp.file("home-link"), temp.file("link-to-link")));

    EXPECT_TRUE(ProjectFolder::isHome(home, home));
    EXPECT_TRUE(ProjectFolder::isHome(home + "/", home));
    EXPECT_TRUE(ProjectFolder::isHome(home + "/Code/..", home));
    EXPECT_TRUE(ProjectFolder::isHome(temp.file("home-link"), home));
    EXPECT_TRUE(ProjectFolder::isHome(temp.file("link-to-link"), home));
    EXPECT_TRUE(ProjectFolder::isHome(home, temp.file("home-link"))) << "a home folder reached by a link";
    EXPECT_FALSE(ProjectFolder::isHome(home + "/Code", home));
    EXPECT_FALSE(ProjectFolder::isHome(temp.path(), home));
    EXPECT_FALSE(ProjectFolder::isHome(temp.file("missing"), home));
}

} // namespace
