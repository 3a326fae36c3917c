#include "voice/SpeechFollower.h"

#include "platform/Dispatch.h"

void SpeechFollower::callChanged(const QString& env, const std::optional<QString>& call, const QString&) {
    // Without a transcript follower the switch itself is still reported, so the recap follows the call.
    auto report = onCall;
    if (report) Dispatch::main().async([report, env, call] { report(env, call); });
}
