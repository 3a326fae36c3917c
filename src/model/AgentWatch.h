// Follows the warm agent through the files the agent side writes under the data root: its boot phase,
// its identity, whether its process runs, and the kind and time of its newest transcript entry.
#pragma once

#include "core/AgentRecords.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class Clock;
class QTimer;

class AgentWatch : public QObject {
    Q_OBJECT
public:
    // A first look at a transcript takes at most this many bytes from its end; later looks take all that
    // is new, read in pieces of readBytes.
    static constexpr qint64 tailBytes = 524288;
    static constexpr qint64 readBytes = 1024 * 1024;
    // A line still unfinished past this length is dropped up to its newline (logged once), as the
    // notebook log drops one: memory stays bounded whatever the transcript holds.
    static constexpr qsizetype maxLine = 16 * 1024 * 1024;

    explicit AgentWatch(const QString& root, QObject* parent = nullptr);
    AgentWatch(const QString& root, Clock& clock, QObject* parent = nullptr);

    // Polls both files once, then the status every 0.5 s and the identity and transcript every 1 s.
    void start();
    void pollStatus();
    void pollAgent();
    // A simulated phase for the debug window; none clears it. Stays until the status file changes.
    void stage(const std::optional<QString>& phase, const QString& detail = {});

    const std::optional<BootState>& boot() const { return boot_; }
    bool bootIsStaged() const { return bootIsStaged_; }
    const std::optional<AgentInfo>& info() const { return info_; }
    bool running() const { return running_; }
    const std::optional<AgentLine>& lastLine() const { return lastLine_; }

    QString statusPath() const { return root_ + "/status.json"; }
    QString agentPath() const { return root_ + "/agent.json"; }

signals:
    void bootChanged();
    void bootIsStagedChanged();
    void infoChanged();
    void runningChanged();
    void lastLineChanged();

private:
    // What tells a rewrite apart: the modification time to the nanosecond, the size and the inode (an
    // atomic rename makes a new one), so two writes within one millisecond are not taken for one.
    struct Stamp {
        qint64 seconds = 0, nanoseconds = 0, size = 0, inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp(const QString& path);

    void tick();
    void tail(const QString& path);
    // Cuts the bytes read next into lines; the newest meaningful one among those they completed.
    std::optional<AgentLine> takeLines(QByteArrayView bytes);
    void resetTranscript();

    void setBoot(const std::optional<BootState>& boot, bool staged);
    void setInfo(const AgentInfo& info);
    void setRunning(bool running);
    void setLastLine(const std::optional<AgentLine>& line);

    QString root_;
    Clock& clock_;
    std::optional<BootState> boot_;
    bool bootIsStaged_ = false;
    std::optional<AgentInfo> info_;
    bool running_ = false;
    std::optional<AgentLine> lastLine_;
    std::optional<Stamp> statusStamp_;
    std::optional<Stamp> agentStamp_;
    qint64 offset_ = 0;
    QByteArray partial_;
    // True while the bytes read belong to a line too long to keep; they are dropped up to its newline.
    bool skippingLine_ = false;
    QTimer* timer_ = nullptr;
    int ticks_ = 0;
};
