// Follows the live transcript and shared-application events of each build's live call.
// Placeholder until the voice features land: it follows nothing and reports nothing.
#pragma once

#include "core/SpokenLine.h"

#include <functional>
#include <optional>

class SpeechFollower {
public:
    void callChanged(const QString& env, const std::optional<QString>& call, const QString& cliPath);

    std::function<void(const QString& env, const QString& call, const QString& text)> onSpeech;
    std::function<void(const QString& call, const SpokenLine& line)> onLine;
    std::function<void(const QString& call, const SharedApp& app)> onApp;
    std::function<void(const QString& env, const std::optional<QString>& call)> onCall;
};
