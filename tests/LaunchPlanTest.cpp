/*
 * Checks as a table which windows and steps a start leads to: the arguments and the live switch go
 * in, and the resulting plan is compared as a whole. The small builders below start from a default
 * plan and set what their mode calls for, so a row reads as the difference from doing nothing. The
 * flag helpers have their own case at the end.
 */
#include "app/LaunchPlan.h"

#include <gtest/gtest.h>

struct PlanCase {
    const char* name;
    QStringList arguments;
    // Handed over apart from the arguments: the row live_settings_ignored is live without "--live"
    // in its list, so decide has to go by this value.
    bool live;
    LaunchPlan expected;
};

class Launch : public testing::TestWithParam<PlanCase> {};

TEST_P(Launch, OpensWhatTheFlagsAndModeSay) {
    const PlanCase& c = GetParam();
    EXPECT_EQ(LaunchPlan::decide(c.arguments, c.live), c.expected);
}

namespace {
// Live mode never activates itself; preview mode always does, "--setup" or not.
LaunchPlan live(bool setupLater, bool setupCheck) {
    LaunchPlan p;
    p.setupAfterHalfSecond = setupLater;
    p.setupCheck = setupCheck;
    return p;
}
// In the rows below, setupLater and debugAndNotebook are opposites: "--setup" takes the place of
// the debug and notebook step, while "--settings" adds its step to either.
LaunchPlan preview(bool setupLater, bool debugAndNotebook, bool settings) {
    LaunchPlan p;
    p.setupAfterHalfSecond = setupLater;
    p.activate = true;
    p.debugAndNotebookAfterHalfSecond = debugAndNotebook;
    p.settingsAfterOneSecond = settings;
    return p;
}
// The other fields keep their defaults, so a shot opens none of the usual steps, even with
// "--live" among the arguments.
LaunchPlan shot(const QString& path) {
    LaunchPlan p;
    p.shotPath = path;
    return p;
}
} // namespace

// A "--shot" with nothing after it has no path, so shot_last_is_normal expects the same plan as a
// bare preview.
INSTANTIATE_TEST_SUITE_P(
    Flags, Launch,
    testing::Values(PlanCase{"preview", {"kiv"}, false, preview(false, true, false)},
                    PlanCase{"live", {"kiv", "--live"}, true, live(false, true)},
                    PlanCase{"live_setup", {"kiv", "--live", "--setup"}, true, live(true, false)},
                    PlanCase{"live_settings_ignored", {"kiv", "--settings"}, true, live(false, true)},
                    PlanCase{"preview_setup", {"kiv", "--setup"}, false, preview(true, false, false)},
                    PlanCase{"preview_setup_settings",
                             {"kiv", "--setup", "--settings"},
                             false,
                             preview(true, false, true)},
                    PlanCase{"preview_settings", {"kiv", "--settings"}, false, preview(false, true, true)},
                    PlanCase{"shot", {"kiv", "--shot", "/tmp/a.png", "--live"}, true, shot("/tmp/a.png")},
                    PlanCase{"shot_last_is_normal", {"kiv", "--shot"}, false, preview(false, true, false)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LaunchFlags, ValueFollowsTheFirstFlag) {
    // The first of two "--host" flags counts, which gives "dev"; a flag at the end of the list has
    // no value and gives nullopt.
    EXPECT_EQ(flagValue({"kiv", "--host", "dev", "--host", "staging"}, "--host"), "dev");
    EXPECT_EQ(flagValue({"kiv", "--host"}, "--host"), std::nullopt);
    EXPECT_TRUE(isLive({"kiv", "--setup", "--live"}));
    // The whole argument must match, not just its beginning.
    EXPECT_FALSE(isLive({"kiv", "--lively"}));
}
