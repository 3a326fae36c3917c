/*
 * Checks how JSON values turn into notebook records, and how those records give back log types,
 * markdown and ids. Items are written as raw JSON text, parsed by one small helper and passed to
 * the static readers, whose results are compared with hand-built records or with no value. Much of
 * the ground covered is refusal: wrong types, empty names and wrong letter case, and whether one
 * bad item costs itself or the whole list.
 */
#include "notebook/PadRecords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// A JSON document's root must be an array or object, so the text is wrapped in brackets to let a
// bare string or number parse too. Malformed text gives an empty array and so an Undefined value,
// not a test failure.
QJsonValue json(const char* text) {
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

// Leaves every other field at its default, so a row that expects more has to add it through
// withText.
PadAction action(PadAction::Kind kind, const QString& label) {
    PadAction a;
    a.kind = kind;
    a.label = label;
    return a;
}

struct ActionRow {
    const char* name;
    const char* item;
    std::optional<PadAction> expected;
};

// Takes the action by value and the field as a pointer to member, so a table row can set one
// chosen field inside an expression.
PadAction withText(PadAction a, QString PadAction::*field, const QString& value) {
    a.*field = value;
    return a;
}

// A bad label or type refuses the whole item, while a badly typed extra field does not: the email
// with the number 7 as body is still an action with its address.
const ActionRow actionRows[] = {
    {"copy", R"({"type":"copy","label":"Copy","text":"hi"})",
     withText(action(PadAction::Kind::Copy, "Copy"), &PadAction::text, "hi")},
    {"doGivesRun", R"({"type":"do","label":"Ask","prompt":"go"})",
     withText(action(PadAction::Kind::Run, "Ask"), &PadAction::prompt, "go")},
    {"openAnyUrl", R"({"type":"open","label":"Go","url":""})", action(PadAction::Kind::Open, "Go")},
    {"emailWithoutSubject", R"({"type":"email","label":"Mail","to":"a@b.c","body":7})",
     withText(action(PadAction::Kind::Email, "Mail"), &PadAction::to, "a@b.c")},
    {"emptyLabel", R"({"type":"copy","label":""})", std::nullopt},
    {"numberLabel", R"({"type":"copy","label":3})", std::nullopt},
    {"missingType", R"({"label":"Copy"})", std::nullopt},
    {"numberType", R"({"type":1,"label":"Copy"})", std::nullopt},
    {"runIsNotALogType", R"({"type":"run","label":"Run"})", std::nullopt},
    {"typeIsCaseSensitive", R"({"type":"Copy","label":"Copy"})", std::nullopt},
};

class ActionItem : public testing::TestWithParam<ActionRow> {};

TEST_P(ActionItem, BuildsTheActionOrNone) {
    EXPECT_EQ(PadAction::from(json(GetParam().item).toObject()), GetParam().expected);
}

// The row's name replaces the numeric suffix in the test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, ActionItem, testing::ValuesIn(actionRows),
                         [](const auto& info) { return std::string(info.param.name); });

// Run is written as "do", the same word the reader accepts; "run" itself is refused when read.
TEST(PadAction, LogTypes) {
    EXPECT_EQ(action(PadAction::Kind::Run, "x").logType(), "do");
    EXPECT_EQ(action(PadAction::Kind::Email, "x").logType(), "email");
}

TEST(PadAction, ListSkipsItemsThatMakeNoAction) {
    const auto actions = PadAction::list(json(R"([{"type":"copy","label":"A"},3,{"type":"run","label":"B"},
                                                  {"type":"open","label":"C"}])"));
    // Stops the test here on a wrong size, because the next line indexes the second element.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[1].label, "C");
    EXPECT_TRUE(PadAction::list(json(R"({"type":"copy","label":"A"})")).isEmpty());
}

// One item that is not a string empties its whole list: ["x",1] gives no pros, not just "x". An
// unknown state, here the capitalised "Chosen", falls back to Open without refusing the option.
TEST(PadOption, Items) {
    const auto mixedPros =
        PadOption::from(json(R"({"name":"A","pros":["x",1],"cons":["y"],"state":"Chosen"})").toObject());
    ASSERT_TRUE(mixedPros);
    EXPECT_TRUE(mixedPros->pros.isEmpty());
    EXPECT_EQ(mixedPros->cons, QStringList{"y"});
    EXPECT_EQ(mixedPros->state, PadOption::State::Open);
    EXPECT_EQ(PadOption::from(json(R"({"name":"A","state":"dropped"})").toObject())->state,
              PadOption::State::Dropped);
    EXPECT_FALSE(PadOption::from(json(R"({"name":""})").toObject()));
    EXPECT_FALSE(PadOption::from(json(R"({"pros":["x"]})").toObject()));
}

// An option with an empty name is skipped, so three items give two, but an item that is not an
// object empties the whole list. PadAction's list differs: it passes over a stray 3.
TEST(PadOption, List) {
    EXPECT_EQ(PadOption::list(json(R"([{"name":"A"},{"name":""},{"name":"B"}])")).size(), 2);
    EXPECT_TRUE(PadOption::list(json(R"([{"name":"A"},"B"])")).isEmpty());
    EXPECT_TRUE(PadOption::list(json(R"({"name":"A"})")).isEmpty());
    EXPECT_TRUE(PadOption::list(QJsonValue(QJsonValue::Undefined)).isEmpty());
}

// The cons use the minus sign U+2212, not a hyphen. Open options carry no suffix, and lines are
// joined without a trailing newline.
TEST(PadOption, Markdown) {
    const PadOption chosen{"Fly", {"fast"}, {"costly"}, PadOption::State::Chosen};
    const PadOption dropped{"Walk", {}, {}, PadOption::State::Dropped};
    const PadOption open{"Wait", {}, {}, PadOption::State::Open};
    EXPECT_EQ(PadOption::markdown({chosen}), QString::fromUtf8("- **Fly** ✓\n  - + fast\n  - \u2212 costly"));
    EXPECT_EQ(PadOption::markdown({dropped, open}), "- **Walk** (dropped)\n- **Wait**");
    EXPECT_EQ(PadOption::markdown({}), "");
}

TEST(PadOption, StatesAndPhasesMatchExactly) {
    EXPECT_EQ(PadOption::stateFrom("chosen"), PadOption::State::Chosen);
    EXPECT_FALSE(PadOption::stateFrom("Chosen"));
    EXPECT_EQ(PadActionState::phaseFrom("failed"), PadActionState::Phase::Failed);
    EXPECT_FALSE(PadActionState::phaseFrom("Done"));
}

struct LinkRow {
    const char* name;
    const char* item;
    bool kept;
};

const LinkRow linkRows[] = {
    {"https", R"({"title":"T","url":"https://a"})", true},
    {"emptyTitle", R"({"title":"","url":"http://a"})", true},
    {"capitalHttp", R"({"title":"T","url":"HTTP://a"})", false},
    {"noTitle", R"({"url":"https://a"})", false},
    {"numberTitle", R"({"title":1,"url":"https://a"})", false},
    {"notHttp", R"({"title":"T","url":"ftp://a"})", false},
    {"notAnObject", R"("https://a")", false},
};

class LinkItem : public testing::TestWithParam<LinkRow> {};

TEST_P(LinkItem, SurvivesOnlyWithTitleAndHttpUrl) {
    EXPECT_EQ(PadLink::from(json(GetParam().item)).has_value(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkItem, testing::ValuesIn(linkRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The prefix keeps a topic's id and a note's id apart even if the rest were equal.
TEST(PadEntry, Ids) {
    EXPECT_EQ(PadEntry::topic(12, "T", {}).id(), "topic:12");
    PadNote note;
    note.id = "a1";
    EXPECT_EQ(PadEntry::card(note).id(), "note:a1");
}

} // namespace
