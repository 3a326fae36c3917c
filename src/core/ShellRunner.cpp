/*
 * Runs one zsh command with a pipe for each output, lets ChildOutput collect both up to the limit,
 * and turns the outcome into a ShellResult.
 */
#include "core/ShellRunner.h"

#include "core/ShellPath.h"
#include "platform/ChildOutput.h"
#include "platform/Spawn.h"

ShellResult ShellRunner::run(const QString& command, double timeout) {
    // Must come before the start, so that the command gets the merged PATH.
    ShellPath::ready();
    std::shared_ptr<Pipe> out, err;
    auto child = DisclaimedProcess::make();
    try {
        out = std::make_shared<Pipe>();
        err = std::make_shared<Pipe>();
        child->executable = QStringLiteral("/bin/zsh");
        child->arguments = {QStringLiteral("-lc"), command};
        child->standardOutput = StdStream::of(out);
        child->standardError = StdStream::of(err);
        // Its own group, so a stop at the limit also reaches what the command started.
        child->ownProcessGroup = true;
        child->run();
    } catch (const std::system_error& e) {
        // Creating the pipes is inside the try too, so a failure there also reports 127.
        return {127, {}, QString::fromStdString(e.code().message()), false};
    }
    const ChildOutput output = ChildOutput::collect(*child, out.get(), err.get(), timeout, killGrace);
    ShellResult result;
    result.timedOut = output.timedOut;
    result.cut = output.cut;
    // A timeout hides the shell's own status, but the output collected until then is still
    // returned.
    result.status = output.timedOut ? -1 : child->terminationStatus();
    result.out = QString::fromUtf8(output.out).trimmed();
    result.err = QString::fromUtf8(output.err).trimmed();
    return result;
}
