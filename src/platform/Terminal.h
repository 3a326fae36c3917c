// Runs a command file in a terminal window: the desktop's x-terminal-emulator with "-e FILE", started
// through DisclaimedProcess and not waited for. Tests install a fake program in its place.
#pragma once

#include <QString>

namespace Terminal {

// False when the terminal program could not be started (logged).
bool run(const QString& commandFile);

// The program run; "/usr/bin/x-terminal-emulator" unless a test replaced it. Empty restores the default.
QString program();
void setProgramForTesting(const QString& program);

} // namespace Terminal
