// Whether the user lets the companion run a Pavix build's CLI, kept in config.json.
// Placeholder until the CLI gate lands: only the recorded answer is read.
#pragma once

#include <QString>

namespace PavixCLI {
QString key(const QString& env);
bool asked();
} // namespace PavixCLI
