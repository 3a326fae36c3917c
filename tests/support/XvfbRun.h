// Re-running a test binary's inner tests under xvfb-run on the xcb platform, for checks that need a real
// X display: the outer test starts the run and reads its verdict, the inner tests run only inside it.
#pragma once

#include <QString>
#include <QStringList>

namespace XvfbRun {
// Whether this process is the run under xvfb-run.
bool inside();
struct Outcome {
    bool ran = false; // false: skip, for `problem`
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString problem;
};
// Runs this binary with `filter` under xvfb-run (screen 1280x800x24), at most 60 s.
Outcome run(const QString& filter);
// The standard output of a short helper (xprop, xdotool), empty when it took over 10 s.
QString output(const QString& program, const QStringList& arguments);
} // namespace XvfbRun
