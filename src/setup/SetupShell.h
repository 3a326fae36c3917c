// The shell runner as the setup code takes it: a command line for the login shell and a time limit in
// seconds. Production passes ShellRunner::run; tests pass one that answers some commands themselves.
#pragma once

#include "core/ShellRunner.h"

#include <functional>

using SetupShell = std::function<ShellResult(const QString& command, double timeout)>;
