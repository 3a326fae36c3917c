/*
 * Starts the terminal program on a command file and reports only whether the start worked, not how
 * the command fares. The program's path is shared behind a mutex.
 */
#include "platform/Terminal.h"

#include "platform/Log.h"
#include "platform/Spawn.h"

#include <mutex>

namespace Terminal {

namespace {
std::mutex programLock;
QString replacement;
} // namespace

QString program() {
    std::lock_guard lock(programLock);
    return replacement.isEmpty() ? QStringLiteral("/usr/bin/x-terminal-emulator") : replacement;
}

void setProgramForTesting(const QString& path) {
    std::lock_guard lock(programLock);
    replacement = path;
}

bool run(const QString& commandFile) {
    auto process = DisclaimedProcess::make();
    // The path is read once and kept in the process, so the log names the program really tried
    // even if a test replaces it meanwhile.
    process->executable = program();
    process->arguments = {"-e", commandFile};
    process->standardInput = StdStream::null();
    process->standardOutput = StdStream::null();
    process->standardError = StdStream::null();
    try {
        process->run();
    } catch (const std::system_error& error) {
        Log("terminal")
            .error("could not start %{public}s: %{public}s", qPrintable(process->executable.value()),
                   error.what());
        return false;
    }
    return true;
}

} // namespace Terminal
