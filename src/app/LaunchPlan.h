// What the launch sequence opens and when, decided from the command line and the mode alone.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

struct LaunchPlan {
    std::optional<QString> shotPath; // screenshot mode: nothing else runs
    bool setupAfterHalfSecond = false;
    bool setupCheck = false; // live mode's launch-time setup check
    bool activate = false;   // preview mode activates itself
    bool debugAndNotebookAfterHalfSecond = false;
    bool settingsAfterOneSecond = false;

    bool operator==(const LaunchPlan&) const = default;

    static LaunchPlan decide(const QStringList& arguments, bool live);
};

// The argument after the first one equal to `flag`; nothing when the flag is absent or last.
std::optional<QString> flagValue(const QStringList& arguments, const QString& flag);
bool isLive(const QStringList& arguments);
