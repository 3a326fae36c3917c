// The companion's search path, extended once with the user's login-shell PATH and the folders tools are
// usually installed into, so that it and its children find what the user's shell finds (claude among them).
#pragma once

#include "platform/Clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace ShellPath {

// Forces the one-time merge; callers on other threads wait until it has finished.
void ready();
bool isReady();
// The first executable named `name` along PATH (after the merge).
std::optional<QString> find(const QString& name);
// Merges the known folders again and, when asked and not asked within the last 20 s, the login shell's.
void refresh(bool askShell);

// The parts of the merge, for any inputs.
inline constexpr char marker[] = "__QZ__";
inline constexpr char fallback[] = "/usr/bin:/bin:/usr/sbin:/sbin";
inline constexpr double shellLimit = 6.0;
inline constexpr double shellKillGrace = 0.5; // interactive shells ignore SIGTERM
inline constexpr double refreshSpacing = 20.0;

// The command that makes `shell` print its PATH between two markers.
QString probeCommand(const QString& shell);
// The absolute folders between the first two markers; none when a marker is missing.
QStringList parseMarked(const QString& output);
// Compares runs of digits as numbers ("22.3.0" > "20.11.1" > "9.0.0"); <0, 0 or >0.
int compareNatural(const QString& a, const QString& b);
QStringList newestFirst(QStringList names);
// The fixed tool folders, then the bin folders of installed node versions (nvm, then fnm), newest first.
QStringList knownDirs(const QString& home);
// `current` followed by each candidate that is not listed yet and exists.
QStringList appendNew(const QStringList& current, const QStringList& candidates,
                      const std::function<bool(const QString&)>& exists);

// The user's login shell from the password database, else /bin/zsh.
QString loginShell();
// Asks `shell` as an interactive login shell for its PATH; none when it fails or runs past the limit.
QStringList loginShellPath(const QString& shell, double limit = shellLimit);

// The state behind the functions above; tests make their own with a fake shell and a manual clock.
class Merger {
public:
    using Probe = std::function<QStringList()>;
    Merger(Probe probe, const Clock& clock, std::function<QString()> home);

    void ready();
    bool isReady() const { return isReady_; }
    std::optional<QString> find(const QString& name);
    void refresh(bool askShell);
    // Appends `extra` and the known folders to PATH in the environment store; returns the new list.
    QStringList add(const QStringList& extra);

private:
    void augment();

    Probe probe_;
    const Clock& clock_;
    std::function<QString()> home_;
    std::once_flag once_;
    std::atomic<bool> isReady_{false};
    std::mutex lock_;
    std::mutex askLock_;
    std::optional<QDateTime> lastShellAsk_;
};

Merger& shared();

} // namespace ShellPath
