/*
 * Turns the argument list and the mode into a plan of flags, with no side effects. Screenshot mode
 * is settled first, then live mode, and whatever remains is preview mode.
 */
#include "app/LaunchPlan.h"

std::optional<QString> flagValue(const QStringList& arguments, const QString& flag) {
    const qsizetype at = arguments.indexOf(flag);
    // With "--shot" as the last argument there is no value to return, so decide() goes on to plan
    // an ordinary launch.
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

bool isLive(const QStringList& arguments) {
    return arguments.contains("--live");
}

LaunchPlan LaunchPlan::decide(const QStringList& arguments, bool live) {
    LaunchPlan plan;
    if (auto shot = flagValue(arguments, "--shot")) {
        plan.shotPath = shot;
        return plan;
    }
    const bool setup = arguments.contains("--setup");
    plan.setupAfterHalfSecond = setup;
    if (live) {
        plan.setupCheck = !setup;
        return plan;
    }
    // Preview mode brings itself forward, with "--setup" too: only the windows it opens differ.
    plan.activate = true;
    plan.debugAndNotebookAfterHalfSecond = !setup;
    plan.settingsAfterOneSecond = arguments.contains("--settings");
    return plan;
}
