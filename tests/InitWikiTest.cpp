// The stand-in wiki initialisation script: its own repository with the template committed, even inside
// another checkout, and nothing of the user's overwritten.
#include "core/ShellRunner.h"
#include "support/GitRepo.h"
#include "support/QtPrint.h"
#include "support/TempHome.h"
#include "text/ShellQuote.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Both paths go through a shell command line, so each is quoted by itself and the space is added
// between them.
ShellResult initWiki(const QString& folder) {
    return ShellRunner::run(ShellQuote::quote(KIV_BUNDLE_DIR "/Contents/Resources/bin/init-wiki.sh") + ' ' +
                                ShellQuote::quote(folder),
                            30);
}

TEST(InitWiki, CreatesItsOwnRepositoryWithTheTemplateInsideAnotherCheckout) {
    TempHome home;
    GitRepo outer(home.file("code"));
    outer.commitFile("README", "x\n", "outer");
    // The apostrophe and the space in the folder name would break the command, or the script, if
    // either were left unquoted.
    const QString wiki = home.file("code/it's wiki");
    const ShellResult result = initWiki(wiki);
    ASSERT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(wiki + "/AGENTS.md"));
    const QString page = QString::fromUtf8(readFile(wiki + "/me.md"));
    for (const char* heading : {"## Identity & accounts", "## Role & working style",
                                "## Standing constraints", "## Research routing"})
        EXPECT_TRUE(page.contains(heading)) << heading;
    // Git would print the outer "code" folder if the wiki had no repository of its own. It prints
    // paths with symbolic links resolved, hence the canonical path.
    EXPECT_EQ(GitRepo::run(wiki, {"rev-parse", "--show-toplevel"}), QFileInfo(wiki).canonicalFilePath());
    // Only the end of the log is compared, so what stands before the bracket is left open.
    EXPECT_TRUE(GitRepo::run(wiki, {"log", "--format=%s"}).endsWith("] setup | wiki created"));
    // The outer repository still has just its own commit.
    EXPECT_EQ(outer.log(), QStringList{"outer"});
}

TEST(InitWiki, KeepsWhatIsThereAndAsksForItsFolder) {
    TempHome home;
    // Written before the script runs, under the name of a template page.
    home.write("wiki/me.md", "# Mine\n");
    ASSERT_EQ(initWiki(home.file("wiki")).status, 0);
    EXPECT_EQ(readFile(home.file("wiki/me.md")), "# Mine\n");
    EXPECT_EQ(initWiki(home.file("wiki")).status, 0) << "a second run is harmless";
    // Called without a folder, the script must refuse with status 2.
    EXPECT_EQ(
        ShellRunner::run(ShellQuote::quote(KIV_BUNDLE_DIR "/Contents/Resources/bin/init-wiki.sh"), 10).status,
        2);
}

} // namespace
