// The shell runner every short command line goes through: /bin/zsh -lc with a time limit, both outputs
// read while it runs.
#pragma once

#include <QString>

struct ShellResult {
    // The exit code or the number of the signal that ended the shell; -1 when the limit passed (and when
    // the shell's end could not be learned, with timedOut false); 127 when /bin/zsh could not be started.
    int status = 0;
    QString out; // standard output as UTF-8, trimmed at both ends
    QString err; // standard error likewise; the start error's description when the shell did not start
    bool timedOut = false;
    // A stream wrote more than ChildOutput::maxBytes: `out` or `err` holds only its start.
    bool cut = false;
};

namespace ShellRunner {
// Runs `command` (passed unchanged: callers quote every value from data) in a login shell after the
// one-time search-path merge; blocks the calling thread, so never call it on the main thread. At the
// limit the shell's whole process group gets SIGTERM, then SIGKILL 0.1 s later.
ShellResult run(const QString& command, double timeout);

inline constexpr double killGrace = 0.1;
} // namespace ShellRunner
