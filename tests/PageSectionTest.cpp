/*
 * Checks two rules of the notebook page: how a flat run of topics and cards is cut into sections,
 * and when the page scrolls to its end as its geometry changes. Both are static functions of their
 * arguments, so the cases are tables of input and expected result. Sections are flattened to
 * strings first, which keeps the rows short.
 */
#include "notebook/PageSection.h"

#include "notebook/PageGeometry.h"

#include <gtest/gtest.h>

namespace {

// The index also sets the title and the start time, so topics with different indexes differ in all
// three.
PadEntry topic(int index) {
    return PadEntry::topic(index, "Topic " + QString::number(index),
                           QDateTime::fromSecsSinceEpoch(index, Qt::UTC));
}

PadEntry card(const char* id) {
    PadNote note;
    note.id = id;
    return PadEntry::card(note);
}

// Each section as its id followed by its cards' ids.
QStringList shape(const QList<PageSection>& sections) {
    QStringList result;
    for (const PageSection& section : sections) {
        // The section's id and its card ids are joined as one list, so a section without cards
        // gives the bare id with no trailing space.
        QStringList ids{section.id};
        for (const PadNote& note : section.notes)
            ids << note.id;
        result << ids.join(' ');
    }
    return result;
}

struct SectionCase {
    const char* name;
    QList<PadEntry> entries;
    QStringList sections;
};

class PageSectionOf : public testing::TestWithParam<SectionCase> {};

TEST_P(PageSectionOf, GroupsCardsUnderTheTopicBeforeThem) {
    EXPECT_EQ(shape(PageSection::of(GetParam().entries)), GetParam().sections);
}

// Cards ahead of the first topic go into a section called "start", which exists only if there are
// such cards. A topic section's id comes from the topic's own index, not its position: topic(3) as
// the first entry gives "topic-3".
INSTANTIATE_TEST_SUITE_P(
    Entries, PageSectionOf,
    testing::Values(
        SectionCase{"Empty", {}, {}},
        SectionCase{"CardsBeforeAnyTopic", {card("a"), card("b")}, {"start a b"}},
        SectionCase{"TopicFirst",
                    {topic(0), card("a"), topic(1), card("b"), card("c")},
                    {"topic-0 a", "topic-1 b c"}},
        SectionCase{"CardsThenTopics", {card("a"), topic(0), card("b")}, {"start a", "topic-0 b"}},
        SectionCase{
            "TopicWithoutCardsKeepsItsSection", {topic(0), topic(1), card("a")}, {"topic-0", "topic-1 a"}},
        SectionCase{
            "IndexesAfterAClearKeepRising", {topic(3), card("a"), topic(4)}, {"topic-3 a", "topic-4"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageSectionOf, TopicSectionCarriesTheTopic) {
    const auto sections = PageSection::of({topic(2), card("a")});
    // Guards the calls to first() below, which need a list that is not empty.
    ASSERT_EQ(sections.size(), 1);
    ASSERT_TRUE(sections.first().topic);
    EXPECT_EQ(sections.first().topic->index, 2);
    EXPECT_EQ(sections.first().topic->title, "Topic 2");
    EXPECT_FALSE(PageSection::of({card("a")}).first().topic);
}

using Scroll = PageGeometry::Scroll;

// A geometry reads as content height, bottom edge of the visible part, and view height: {1000,
// 1000, 600} is at the end, scrolled by 400. The expected step pairs the scroll to make with
// whether the page follows from then on.
struct FollowCase {
    const char* name;
    PageGeometry before;
    PageGeometry after;
    bool following;
    PageGeometry::Step step;
};

class FollowRule : public testing::TestWithParam<FollowCase> {};

TEST_P(FollowRule, Decides) {
    const FollowCase& c = GetParam();
    EXPECT_EQ(PageGeometry::follow(c.before, c.after, c.following), c.step);
}

// The distance to the end is content height less visible bottom. 1000 - 975 = 25 stops following,
// 1000 - 976 = 24 resumes it, and after the shrink 800 - 780 = 20 resumes it too. Growth of 0.4 is
// not counted, so it starts no scroll although the view is 20.4 short of the end.
INSTANTIATE_TEST_SUITE_P(
    Geometry, FollowRule,
    testing::Values(
        // A new card while following scrolls to the end, animated.
        FollowCase{"GrowthWhileFollowingScrolls",
                   {1000, 1000, 600},
                   {1200, 1000, 600},
                   true,
                   {Scroll::ToEndAnimated, true}},
        FollowCase{
            "GrowthNotFollowingStays", {1000, 700, 600}, {1200, 700, 600}, false, {Scroll::None, false}},
        // Growth that still fits in the view needs no scroll.
        FollowCase{"GrowthThatFits", {300, 600, 600}, {500, 600, 600}, true, {Scroll::None, true}},
        FollowCase{
            "SubPointGrowthIsNoGrowth", {1000, 980, 600}, {1000.4, 980, 600}, true, {Scroll::None, true}},
        FollowCase{"ResizeWhileFollowingJumps",
                   {1000, 1000, 600},
                   {1000, 900, 500},
                   true,
                   {Scroll::ToEndAtOnce, true}},
        FollowCase{
            "ResizeNotFollowingKeepsIt", {1000, 500, 600}, {1000, 400, 500}, false, {Scroll::None, false}},
        // The user's own scrolling decides by the 24-point distance.
        FollowCase{"ScrolledFarUpStops", {1000, 1000, 600}, {1000, 975, 600}, true, {Scroll::None, false}},
        FollowCase{"ExactlyWithin24Resumes", {1000, 900, 600}, {1000, 976, 600}, false, {Scroll::None, true}},
        FollowCase{"ShrinkRecomputes", {1200, 700, 600}, {800, 780, 600}, false, {Scroll::None, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// 1000 - 600 gives 400, while content shorter than the view would give -300 and is held at 0.
TEST(FollowRule, EndOffsetNeverNegative) {
    EXPECT_EQ(PageGeometry::endOffset(1000, 600), 400);
    EXPECT_EQ(PageGeometry::endOffset(300, 600), 0);
}

} // namespace
