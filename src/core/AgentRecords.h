// The warm agent's records as the agent side writes them: its boot phase (status.json), its identity
// (agent.json) and the newest meaningful entry of its Claude Code transcript, with their parsers.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// The phase the agent reports while it starts up and works.
struct BootState {
    QString phase;
    QString detail;
    QDateTime at;
    // When the current run of phases began; set by the agent watch, never read from a file.
    QDateTime startedAt;

    bool operator==(const BootState&) const = default;

    // "phase" (string) and "at" (seconds since 1970) are required, "detail" defaults to empty. The
    // result's startedAt is its at.
    static std::optional<BootState> parse(const QByteArray& bytes);
    struct Step {
        QString phase;
        QString label;
    };
    // The boot phases in order, with what the header says during each.
    static const QList<Step>& steps();
    static std::optional<QString> label(const QString& phase);
    static bool isBootPhase(const QString& phase);
    // The startedAt of a new phase written at `at` after `previous`: a run of boot phases, the phase
    // that follows them and a phase written again keep the old start; anything else starts afresh.
    static QDateTime runStart(const std::optional<BootState>& previous, const QString& phase,
                              const QDateTime& at);
};

// The warm agent's identity, as the agent watch reads it.
struct AgentInfo {
    QString id;
    QString sessionId; // the id when none is given
    std::optional<qint32> pid;
    QString cwd;
    QString transcript;

    bool operator==(const AgentInfo&) const = default;

    static std::optional<AgentInfo> parse(const QByteArray& bytes);
};

// The newest meaningful transcript entry: its kind and time.
struct AgentLine {
    enum class Kind { User, Text, Tool };
    Kind kind = Kind::User;
    QDateTime at;

    bool operator==(const AgentLine&) const = default;

    // One transcript line without its newline; none when it is not meaningful.
    static std::optional<AgentLine> parse(const QByteArray& line, const QDateTime& now);
    // The newest meaningful line of a block of complete lines, read from the end.
    static std::optional<AgentLine> last(const QByteArray& block, const QDateTime& now);
};

// What the warm agent's keeper reads of agent.json; every key has a default, so this never fails.
struct AgentRecord {
    QString id;           // empty: there is no agent
    qint64 pid = 0;       // 0 or less: none given
    double startedAt = 0; // seconds since 1970
    std::optional<double> listeningAt;
    std::optional<double> lastCallAt;

    bool operator==(const AgentRecord&) const = default;

    static AgentRecord parse(const QByteArray& bytes);
};

namespace AgentFiles {
// The files the agent side writes are small; anything larger than this is not read at all.
constexpr qint64 maxRecordBytes = 1 << 20;

// Reads a whole small file. Fails (with `tooLarge` set when that was why) for a missing or unreadable
// file and for one over the limit, so a runaway writer can never make the app read megabytes.
std::optional<QByteArray> readSmall(const QString& path, bool* tooLarge = nullptr,
                                    qint64 limit = maxRecordBytes);
} // namespace AgentFiles
