// Where the user stands with the two permissions push to talk needs (microphone, then speech
// recognition), and asking for both, one after the other, blocking until the prompts are answered.
#pragma once

#include "platform/Permissions.h"

#include <QString>
#include <QStringList>

namespace VoicePermission {

struct State {
    enum class Kind { Allowed, NotAsked, Unavailable, Denied };
    Kind kind = Kind::NotAsked;
    QString pane; // for Denied: "Microphone" or "SpeechRecognition", the settings page to turn it back on
    bool operator==(const State&) const = default;
};

// Read afresh from the permission authority on every call; never asks. Safe on any thread.
State state();
// Asks for what has not been asked yet; blocks until answered, so only call it off the main thread.
void request();

// The same for any list of missing usage descriptions and any authority.
State stateGiven(const QStringList& missingUsageKeys, const Permissions::Authority& authority);
void requestGiven(const QStringList& missingUsageKeys, Permissions::Authority& authority);

} // namespace VoicePermission
