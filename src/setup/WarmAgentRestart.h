// Stops the parked warm agent so that the keeper's next poll starts a fresh one with new instructions or
// a new project folder. An agent following a live call is never stopped from here.
#pragma once

#include <QString>
#include <functional>

namespace WarmAgentRestart {

// The model's way of stopping a recorded agent: removes agent.json and asks Claude Code to stop it.
using Stop = std::function<void(const QString& id)>;

// Does nothing while call.json exists under the data root, or when agent.json names no agent.
void restartParked(const QString& root, const Stop& stop);

} // namespace WarmAgentRestart
