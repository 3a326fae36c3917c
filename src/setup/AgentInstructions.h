// The call agent's standing instructions, kept in config.json under "agentInstructions": read for the
// settings' editor, and saved trimmed (removed when only white space is left), after which the parked
// agent is restarted in the background so that the next agent starts with them.
#pragma once

#include "setup/WarmAgentRestart.h"

#include <QString>

namespace AgentInstructions {

// The stored text; empty when config.json is missing, unreadable, not an object, or holds no string.
QString load();
// The text as it is stored: without white space and line breaks at either end.
QString stored(const QString& draft);
// Writes the trimmed draft at once (or removes the key), then restarts the parked agent under `root`
// on a utility queue with `stop`, unless a call is live. Does not wait for the restart.
void save(const QString& draft, const QString& root, const WarmAgentRestart::Stop& stop);

} // namespace AgentInstructions
