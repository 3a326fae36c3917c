/*
 * Checks how a plugin's skills are found and how their names and descriptions are read.
 * AgentSkill::field takes one key's value from the opening lines of a text, and AgentSkill::all
 * goes through the skill folders, fills each skill from its SKILL.md and uses the folder's name
 * where no name is found. The first tests work on made-up texts and folders, the last on the
 * plugin in the test bundle.
 */
#include "setup/AgentSkill.h"

#include "platform/Bundle.h"
#include "support/QtPrint.h"
#include "support/TempHome.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

struct FieldCase {
    const char* name;
    QString text;
    // Empty optional means that no line has the key, while an empty string means that the key is
    // there without a value.
    std::optional<QString> value;
};

class FrontMatter : public testing::TestWithParam<FieldCase> {};

// The key must open the line exactly as written, with the colon right behind it. Blanks around the
// value go first, then a pair of quotes; a single quote character is no pair and stays. The "---"
// markers are not needed for a match.
TEST_P(FrontMatter, ReadsTheFirstMatchingLine) {
    EXPECT_EQ(AgentSkill::field(GetParam().text, "name"), GetParam().value);
}

QString lines(int blank, const QString& last) {
    return QString("\n").repeated(blank) + last;
}

INSTANTIATE_TEST_SUITE_P(Lines, FrontMatter,
                         testing::Values(FieldCase{"Plain", "---\nname: wiki\ndescription: x\n---\n", "wiki"},
                                         FieldCase{"TrimmedOfSpacesAndTabs", "name: \t wiki  \t\n", "wiki"},
                                         FieldCase{"QuotesRemoved", "name: \"answer ask\"\n", "answer ask"},
                                         FieldCase{"OneQuoteStays", "name: \"\n", "\""},
                                         FieldCase{"EmptyValueIsEmpty", "name:\n", ""},
                                         FieldCase{"TheFirstWins", "name: a\nname: b\n", "a"},
                                         FieldCase{"CaseMatters", "Name: a\n", std::nullopt},
                                         FieldCase{"LeadingSpacesDoNotCount", "  name: a\n", std::nullopt},
                                         FieldCase{"NoColonNoMatch", "name a\n", std::nullopt},
                                         FieldCase{"LongerKeyIsAnother", "names: a\n", std::nullopt},
                                         FieldCase{"Line30Counts", lines(29, "name: late"), "late"},
                                         FieldCase{"Line31IsTooLate", lines(30, "name: late"), std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AgentSkills, OneSkillPerFolderWithASkillFileInFolderOrder) {
    TempHome home;
    // This folder declares the name of another folder, so sorting by declared name would give a
    // different order from sorting by folder. It also shows that two skills may share a name.
    home.write("plugin/skills/zeta/SKILL.md", "---\nname: alpha\ndescription: \"Listed last.\"\n---\n");
    home.write("plugin/skills/alpha/SKILL.md", "---\ndescription: No name given.\n---\n");
    home.write("plugin/skills/beta/README.md", "no skill file");
    home.write("plugin/skills/plain-file", "not a folder");
    home.write("plugin/skills/late/SKILL.md", lines(31, "name: hidden\n").toUtf8());
    const QList<AgentSkill> skills = AgentSkill::all(home.file("plugin"));
    // Of the five entries, beta has no SKILL.md and plain-file is no folder, which leaves alpha,
    // late and zeta. The test stops on another count because the list is indexed below.
    ASSERT_EQ(skills.size(), 3);
    EXPECT_EQ(skills[0], (AgentSkill{"alpha", "No name given.", home.file("plugin/skills/alpha/SKILL.md")}));
    EXPECT_EQ(skills[1].name, "late") << "a name after line 30 is not read: the folder's name";
    EXPECT_EQ(skills[1].description, "");
    EXPECT_EQ(skills[2].name, "alpha") << "folder order, whatever names the files declare";
    EXPECT_EQ(skills[2].description, "Listed last.");
    // A missing plugin folder is an empty list, not an error.
    EXPECT_TRUE(AgentSkill::all(home.file("nowhere")).isEmpty());
}

TEST(AgentSkills, ThePluginCarriesItsThreeSkills) {
    // Has to come before all(), which without an argument looks for the plugin in this bundle.
    Bundle::setMainForTesting(KIV_BUNDLE_DIR);
    QStringList names;
    for (const AgentSkill& skill : AgentSkill::all()) {
        names << skill.name;
        EXPECT_FALSE(skill.description.isEmpty()) << skill.name.toStdString();
    }
    // Names and order are both fixed here, so adding, renaming or removing a skill in the plugin
    // means changing this list.
    EXPECT_EQ(names, QStringList({"answer-ask", "become-kiv", "wiki"}));
}

} // namespace
