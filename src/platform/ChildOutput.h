// Reading a child's output pipes while it runs, within a time limit, and stopping it when the limit
// passes: what the shell runner and the login-shell probe share.
#pragma once

#include "platform/Spawn.h"

#include <QByteArray>

struct ChildOutput {
    QByteArray out;
    QByteArray err;
    bool timedOut = false; // the limit passed while the child still ran
    bool cut = false;      // a stream wrote more than maxBytes: only its first maxBytes are kept

    // Drains `out` and `err` (either may be null) until the child has ended and both pipes are closed, or
    // the limit passes; then stops it: SIGTERM, and SIGKILL `killGrace` seconds later if it still runs
    // (to its whole group, when it leads one, even if it has ended: what it started may ignore SIGTERM).
    // Output still arriving `heirGrace` after the child's end (a background job holding the pipe) is not
    // waited for. Our read ends are closed on return.
    static ChildOutput collect(DisclaimedProcess& child, Pipe* out, Pipe* err, double limit,
                               double killGrace);

    static constexpr double heirGrace = 0.2;
    static constexpr double pollInterval = 0.05;
    // Kept of each stream; the rest is read and dropped, so the child never stalls on a full pipe.
    static constexpr qsizetype maxBytes = 4 * 1024 * 1024;
};
