/*
 * Tests how the current Pavix build is chosen and how its CLI is located. Selection takes the
 * arguments, the KIV_HOST-style value, Kiv's own path and an installed-application lookup as
 * parameters, so the table needs no real applications. The enclosing-application and CLI tests
 * create small bundles in a temporary folder, because those rules read files and their executable
 * bit.
 */
#include "core/PavixHost.h"

#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Holds just the bundle identifier, which is what ties an application on disk to a build.
QString plist(const QString& id) {
    return "<plist><dict><key>CFBundleIdentifier</key><string>" + id + "</string></dict></plist>";
}

struct ChoiceCase {
    const char* name;
    QStringList arguments;
    // Consulted when --host has no value after it; a name given with --host shuts it out, even if
    // that build isn't installed.
    std::optional<QString> kivHost;
    QStringList installed; // build names whose application is installed
    QString expected;
    bool embedded;
    // What choose hands back through its out parameter: the build's name when a named, installed
    // build was picked, otherwise nothing.
    std::optional<QString> written;
};

class CurrentBuild : public testing::TestWithParam<ChoiceCase> {};

} // namespace

TEST_P(CurrentBuild, ChoosesNamedInstalledBuildElseProduction) {
    const ChoiceCase& c = GetParam();
    // choose asks by bundle identifier while the rows list build names, so this translates between
    // them. The returned path is made up and doesn't exist on disk.
    auto installed = [&](const QString& bundleID) -> std::optional<QString> {
        for (const QString& env : c.installed)
            if (PavixHost::named(env)->bundleID == bundleID) return "/apps/" + env + ".app";
        return std::nullopt;
    };
    // Starts empty, so a row expecting nothing also proves that choose left it without a value.
    std::optional<QString> written;
    const PavixHost host = PavixHost::choose(c.arguments, c.kivHost, "/opt/Kiv.app", installed, &written);
    EXPECT_EQ(host.env, c.expected);
    EXPECT_EQ(host.isEmbedded(), c.embedded);
    EXPECT_EQ(written, c.written);
}

// A build is taken when it is named exactly and installed; otherwise production is used, not
// embedded. In nothing_named, staging is installed but not asked for, so it isn't picked. "PROD"
// fails on case, "beta" is unknown.
INSTANTIATE_TEST_SUITE_P(
    Rules, CurrentBuild,
    testing::Values(
        ChoiceCase{"nothing_named", {"kiv"}, std::nullopt, {"staging"}, "prod", false, std::nullopt},
        ChoiceCase{"host_staging_installed",
                   {"kiv", "--host", "staging"},
                   std::nullopt,
                   {"staging"},
                   "staging",
                   true,
                   QString("staging")},
        ChoiceCase{"host_not_installed_ignores_env",
                   {"kiv", "--host", "staging"},
                   QString("dev"),
                   {"dev"},
                   "prod",
                   false,
                   std::nullopt},
        ChoiceCase{
            "host_last_uses_env", {"kiv", "--host"}, QString("dev"), {"dev"}, "dev", true, QString("dev")},
        ChoiceCase{"names_are_case_sensitive",
                   {"kiv", "--host", "PROD"},
                   std::nullopt,
                   {"prod"},
                   "prod",
                   false,
                   std::nullopt},
        ChoiceCase{
            "unknown_name", {"kiv", "--host", "beta"}, std::nullopt, {"prod"}, "prod", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PavixHost, EnclosingApplicationIsTheBuildWhenItMatches) {
    TempHome home;
    home.write("Pavix Dev.app/Contents/Info.plist", plist("org.pavix.dev").toUtf8());
    home.write("Pavix Dev.app/Contents/Helpers/Pavix Kiv.app/Contents/Info.plist",
               plist("org.pavix.kiv").toUtf8());
    home.write("Other.app/Contents/Info.plist", plist("com.example.other").toUtf8());
    home.write("Other.app/Contents/Helpers/Pavix Kiv.app/Contents/Info.plist",
               plist("org.pavix.kiv").toUtf8());
    // Finds nothing installed, so the dev result can come only from the enclosing bundle.
    auto none = [](const QString&) -> std::optional<QString> { return std::nullopt; };

    const PavixHost dev =
        PavixHost::choose({}, std::nullopt, home.file("Pavix Dev.app/Contents/Helpers/Pavix Kiv.app"), none);
    EXPECT_EQ(dev.env, "dev");
    EXPECT_EQ(dev.appURL, home.file("Pavix Dev.app"));

    const PavixHost other =
        PavixHost::choose({}, std::nullopt, home.file("Other.app/Contents/Helpers/Pavix Kiv.app"), none);
    EXPECT_EQ(other.env, "prod");
    EXPECT_FALSE(other.isEmbedded());
}

TEST(PavixHost, TableHoldsTheThreeBuilds) {
    ASSERT_EQ(PavixHost::all().size(), 3);
    // The dev build's scheme is pavixstaging, so a scheme can't be derived from the build's name.
    EXPECT_EQ(PavixHost::named("dev")->scheme, "pavixstaging");
    EXPECT_EQ(PavixHost::named("staging")->cliName, "pavix-staging");
    EXPECT_EQ(PavixHost::named("prod")->socket, "/tmp/pavix.sock");
}

TEST(PavixHost, CliLookupAndLinkSource) {
    TempHome home;
    // Written without the executable flag: it comes first in the search list but must be passed
    // over for b/pavix.
    home.write("a/pavix", "#!/bin/sh\n");
    const QString exe = home.write("b/pavix", "#!/bin/sh\n", true);
    EXPECT_EQ(PavixHost::findIn({home.file("a"), home.file("b")}, "pavix"), exe)
        << "a non-executable is skipped";
    // Joined to folder a, this name would reach the executable in b, so the refusal shows that a
    // name can't lead out of the listed folders.
    EXPECT_FALSE(PavixHost::findIn({home.file("a"), home.file("b")}, "../b/pavix"));

    const QString inside = home.write("Pavix.app/Contents/SharedSupport/bin/pavix", "#!/bin/sh\n", true);
    // The application's own CLI wins over the fallback, although both are usable.
    EXPECT_EQ(PavixHost::linkSource(home.file("Pavix.app"), exe), inside);
    EXPECT_EQ(PavixHost::linkSource(home.file("Empty.app"), exe), exe)
        << "DEBUG_CLI_BINARY when the app has none";
    // The fallback must be executable too; otherwise there is nothing to link.
    EXPECT_FALSE(PavixHost::linkSource(home.file("Empty.app"), home.file("a/pavix")));
}
