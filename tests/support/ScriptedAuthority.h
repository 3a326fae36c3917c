// A permission authority for tests: each kind starts at a given status, and a request of a kind that
// is not determined yet turns it into the scripted answer. Records what was asked, in order.
#pragma once

#include "platform/Permissions.h"

#include <QList>
#include <map>
#include <mutex>

class ScriptedAuthority final : public Permissions::Authority {
public:
    using Kind = Permissions::Kind;
    using Status = Permissions::Status;

    // Installs itself as the authority for its lifetime.
    ScriptedAuthority(Status microphone, Status speech);
    ~ScriptedAuthority() override;

    // What a prompt for `kind` answers (default: authorized).
    void answer(Kind kind, Status status);

    Status status(Kind kind) const override;
    void request(Kind kind, std::function<void(Status)> done) override;
    QList<Kind> requests() const;

private:
    mutable std::mutex mutex_;
    std::map<Kind, Status> status_;
    std::map<Kind, Status> answer_;
    QList<Kind> requests_;
};
