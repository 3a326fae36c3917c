// Follows the calls of each watched Pavix build through its CLI's event stream.
// Placeholder until the call watcher lands: it watches nothing.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CallWatcher {
public:
    // Build name and CLI executable name of each watched build.
    static const QList<QPair<QString, QString>>& envs();

    void start() {}

    std::function<void(const QString& env, const QString& call)> onClaudeMissing;
    std::function<void(const QString& env, const std::optional<QString>& call, const QString& cliPath)> onCallChange;
    std::function<void(const QString& call, const QStringList& names)> onPeople;
};
