// Microphone and speech-recognition authorisation. A Linux desktop has no permission system outside
// sandboxes, so the system's authority answers "authorized"; tests install one that answers otherwise.
#pragma once

#include <functional>

namespace Permissions {

enum class Kind { Microphone, Speech };
enum class Status { NotDetermined, Restricted, Denied, Authorized };

class Authority {
public:
    virtual ~Authority() = default;
    // Never asks the user; safe on any thread.
    virtual Status status(Kind kind) const = 0;
    // Asks the user when the status is not determined yet; `done` receives the status that follows and
    // may run on any thread.
    virtual void request(Kind kind, std::function<void(Status)> done) = 0;
};

// The authority every component asks: the system's, unless a test installed its own.
Authority& authority();
// Installs `replacement` (not owned; nullptr goes back to the system's).
void setAuthorityForTesting(Authority* replacement);

} // namespace Permissions
