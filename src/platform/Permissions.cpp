/*
 * Answers permission queries through one replaceable authority: authority() prefers an installed
 * replacement and otherwise falls back to a built-in one that reports Authorized at once, on the
 * thread of whoever asked.
 */
#include "platform/Permissions.h"

#include <atomic>

namespace Permissions {

namespace {

class DesktopAuthority final : public Authority {
public:
    Status status(Kind) const override { return Status::Authorized; }
    void request(Kind, std::function<void(Status)> done) override {
        if (done) done(Status::Authorized);
    }
};

std::atomic<Authority*> installed{nullptr};

} // namespace

Authority& authority() {
    static DesktopAuthority desktop;
    Authority* replacement = installed.load();
    return replacement ? *replacement : desktop;
}

void setAuthorityForTesting(Authority* replacement) {
    installed.store(replacement);
}

} // namespace Permissions
