// The simulated Pavix build (tools/pavix-sim) for tests of the whole road: installed under a temporary
// home, playing a scenario, with the data root set up as a user who allowed the CLI and finished setup.
#pragma once

#include "support/TempHome.h"

#include <QByteArray>
#include <QString>

namespace SimulatedPavix {
// Installs the production build under home/apps playing `scenario`, and writes the data root's
// config.json; gives why it failed, empty on success.
QString install(const TempHome& home, const QString& root, const QByteArray& scenario);
// Stops the stand-in agent the warm-agent keeper launched (it outlives the app, as the real one does):
// removes agent.json, which it watches, and ends the process it names.
void stopAgent(const QString& root);
} // namespace SimulatedPavix
