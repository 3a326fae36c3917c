// Walking through the setup window on a machine that is already set up: KIV_SETUP_SIMULATE names the
// steps to simulate, whose rows ask for action until their buttons tick them off (nothing is changed in
// Pavix or on the machine). What was ticked off lasts until the application quits.
#pragma once

#include "setup/SetupRow.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

class SetupSimulation {
public:
    explicit SetupSimulation(const QString& setting);
    // The process's simulation, from KIV_SETUP_SIMULATE read once.
    static SetupSimulation& shared();
    // The steps that can be simulated, in order.
    static const QStringList& steps();

    const QString& setting() const { return setting_; }
    bool simulating() const { return simulating_; }
    // The simulated steps, in the order of steps().
    const QStringList& ids() const { return ids_; }
    bool simulates(const QString& id) const { return ids_.contains(id); }

    // The rows with each simulated step's fixed row, or its done row once ticked off.
    SetupRows simulate(const SetupRows& rows) const;
    void markDone(const QStringList& ids);
    void chooseProject(const QString& folder);

private:
    SetupRow pretend(const SetupRow& real, const std::optional<QString>& project) const;

    QString setting_;
    bool simulating_;
    QStringList ids_;
    mutable std::mutex lock_;
    QSet<QString> done_;
    std::optional<QString> project_;
};
