/*
 * Works out one combined answer from the microphone and speech permissions, and asks for whichever
 * is still undecided. The microphone comes first in both paths, and speech is looked at only once
 * the microphone is settled. The versions taking arguments hold the logic; state() and request()
 * feed them the real usage keys and authority.
 */
#include "setup/VoicePermission.h"

#include "core/PrivacyInfo.h"

#include <QSemaphore>

namespace VoicePermission {

namespace {

using Permissions::Kind;
using Permissions::Status;

// Asks once and waits for the authority's answer, which may arrive on any thread.
void askAndWait(Permissions::Authority& authority, Kind kind) {
    // The callback holds a reference to this local, which stays valid because the function waits
    // here for the release. An answer given before acquire() is not lost, since the semaphore
    // counts it.
    QSemaphore answered;
    authority.request(kind, [&answered](Status) { answered.release(); });
    answered.acquire();
}

bool refused(Status status) {
    return status == Status::Denied || status == Status::Restricted;
}

} // namespace

State stateGiven(const QStringList& missing, const Permissions::Authority& authority) {
    // With a usage description missing, the authority is not consulted at all.
    if (!missing.isEmpty()) return {State::Kind::Unavailable, {}};
    const Status microphone = authority.status(Kind::Microphone);
    if (microphone == Status::NotDetermined) return {State::Kind::NotAsked, {}};
    if (refused(microphone)) return {State::Kind::Denied, QStringLiteral("Microphone")};
    const Status speech = authority.status(Kind::Speech);
    if (speech == Status::NotDetermined) return {State::Kind::NotAsked, {}};
    if (refused(speech)) return {State::Kind::Denied, QStringLiteral("SpeechRecognition")};
    return {State::Kind::Allowed, {}};
}

void requestGiven(const QStringList& missing, Permissions::Authority& authority) {
    if (!missing.isEmpty()) return;
    // The status is read again after the prompt, because the answer decides whether speech may be
    // asked for.
    if (authority.status(Kind::Microphone) == Status::NotDetermined) askAndWait(authority, Kind::Microphone);
    // Speech recognition is never asked for while the microphone is refused.
    if (authority.status(Kind::Microphone) != Status::Authorized) return;
    if (authority.status(Kind::Speech) == Status::NotDetermined) askAndWait(authority, Kind::Speech);
}

State state() {
    return stateGiven(PrivacyInfo::missingUsageKeys(), Permissions::authority());
}

void request() {
    requestGiven(PrivacyInfo::missingUsageKeys(), Permissions::authority());
}

} // namespace VoicePermission
