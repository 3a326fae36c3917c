/*
 * Keeps a current status and a scripted answer for both kinds under one mutex, and stays
 * registered with Permissions from construction to destruction.
 */
#include "support/ScriptedAuthority.h"

ScriptedAuthority::ScriptedAuthority(Status microphone, Status speech)
    : status_{{Kind::Microphone, microphone}, {Kind::Speech, speech}},
      answer_{{Kind::Microphone, Status::Authorized}, {Kind::Speech, Status::Authorized}} {
    Permissions::setAuthorityForTesting(this);
}

ScriptedAuthority::~ScriptedAuthority() {
    Permissions::setAuthorityForTesting(nullptr);
}

void ScriptedAuthority::answer(Kind kind, Status status) {
    std::lock_guard lock(mutex_);
    answer_[kind] = status;
}

Permissions::Status ScriptedAuthority::status(Kind kind) const {
    std::lock_guard lock(mutex_);
    return status_.at(kind);
}

void ScriptedAuthority::request(Kind kind, std::function<void(Status)> done) {
    Status now;
    {
        std::lock_guard lock(mutex_);
        requests_ << kind;
        // A settled status stays as it is, so a later answer no longer affects that kind.
        if (status_[kind] == Status::NotDetermined) status_[kind] = answer_[kind];
        now = status_[kind];
    }
    // Called after the lock is released, so the callback may use this object again without
    // deadlocking.
    if (done) done(now);
}

QList<Permissions::Kind> ScriptedAuthority::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}
