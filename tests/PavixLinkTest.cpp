/*
 * Tests where a window must move to leave room for a panel on its right, and how the links that
 * open the panel are built. Both parts are pure functions of rectangles and strings, so no window
 * is shown.
 */
#include "setup/PavixLink.h"

#include <gtest/gtest.h>

namespace {

struct PlaceCase {
    const char* name;
    QRect window;
    QRect visible;
    // Expected left edge of the window, in the same coordinates as the visible area.
    int left;
};

class PavixLinkPlacement : public testing::TestWithParam<PlaceCase> {};

TEST_P(PavixLinkPlacement, MovesOnlyWhenThePanelWouldNotFit) {
    EXPECT_EQ(PavixLink::placedLeft(GetParam().window, GetParam().visible), GetParam().left);
}

// A window stays if 732 is free on its right. Otherwise it moves to leave 744: 1440 − 600 − 744 =
// 96. The result stops 12 from the area's left edge: 1200 − 600 − 744 = −144 becomes 12. Offsets
// count too: the last area ends at 2880, giving 1536.
INSTANTIATE_TEST_SUITE_P(
    Examples, PavixLinkPlacement,
    testing::Values(
        // 1440 − 700 − 600 = 140 free; needs 732.
        PlaceCase{"MovesLeftToMakeRoom", QRect(700, 200, 600, 390), QRect(0, 0, 1440, 900), 96},
        PlaceCase{"ExactlyEnoughRoomStays", QRect(100, 200, 600, 390), QRect(0, 0, 1432, 900), 100},
        PlaceCase{"OnePointShortMoves", QRect(101, 200, 600, 390), QRect(0, 0, 1432, 900), 88},
        PlaceCase{"NeverPastTheLeftMargin", QRect(300, 200, 600, 390), QRect(0, 0, 1200, 900), 12},
        PlaceCase{"AreaNotAtTheOrigin", QRect(1800, 0, 600, 390), QRect(1440, 25, 1440, 875), 1536}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PavixLink, PositionAndScheme) {
    EXPECT_TRUE(PavixLink::opensPanel("pavix://preferences/integrations"));
    EXPECT_FALSE(PavixLink::opensPanel("pavix://call/join"));
    EXPECT_FALSE(PavixLink::opensPanel("https://pavix.org/preferences"));
    // The position starts a query with "?" or extends an existing one with "&"; negative values
    // pass through.
    EXPECT_EQ(PavixLink::withPosition("pavix://preferences/integrations", 708, 612),
              "pavix://preferences/integrations?left=708&top=612");
    EXPECT_EQ(PavixLink::withPosition("pavix://preferences?tab=cli", 624, -20),
              "pavix://preferences?tab=cli&left=624&top=-20");
    EXPECT_EQ(PavixLink::forScheme("pavix://preferences/integrations?left=1&top=2", "pavix"),
              "pavix://preferences/integrations?left=1&top=2");
    EXPECT_EQ(PavixLink::forScheme("pavix://preferences/integrations?left=1&top=2", "pavix-staging"),
              "pavix-staging://preferences/integrations?left=1&top=2");
    // Only a leading pavix scheme is swapped; the same text later in a link stays.
    EXPECT_EQ(PavixLink::forScheme("https://example.com/pavix://x", "pavix-dev"),
              "https://example.com/pavix://x");
}

} // namespace
