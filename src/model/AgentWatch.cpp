#include "model/AgentWatch.h"

#include "platform/Clock.h"
#include "platform/Log.h"

#include <QFile>
#include <QTimer>
#include <signal.h>
#include <sys/stat.h>

namespace {
const Log agentLog("call-agent");
}

AgentWatch::AgentWatch(const QString& root, QObject* parent) : AgentWatch(root, Clock::system(), parent) {}

AgentWatch::AgentWatch(const QString& root, Clock& clock, QObject* parent)
    : QObject(parent), root_(root), clock_(clock) {}

void AgentWatch::start() {
    if (timer_) return;
    pollStatus();
    pollAgent();
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &AgentWatch::tick);
    timer_->start();
}

void AgentWatch::tick() {
    ++ticks_;
    pollStatus();
    if (ticks_ % 2 == 0) pollAgent();
}

std::optional<AgentWatch::Stamp> AgentWatch::stamp(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return Stamp{qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), qint64(st.st_size),
                 qint64(st.st_ino)};
}

void AgentWatch::pollStatus() {
    const auto now = stamp(statusPath());
    if (now == statusStamp_) return;
    statusStamp_ = now;
    bool tooLarge = false;
    const auto bytes = AgentFiles::readSmall(statusPath(), &tooLarge);
    if (tooLarge)
        agentLog.error("status.json is larger than %lld bytes; not read", AgentFiles::maxRecordBytes);
    if (!bytes) return;
    auto parsed = BootState::parse(*bytes);
    if (!parsed) return;
    parsed->startedAt = BootState::runStart(boot_, parsed->phase, parsed->at);
    setBoot(parsed, false);
}

void AgentWatch::stage(const std::optional<QString>& phase, const QString& detail) {
    if (!phase) {
        setBoot(std::nullopt, false);
        return;
    }
    const QDateTime now = clock_.now();
    setBoot(BootState{*phase, detail, now, BootState::runStart(boot_, *phase, now)}, true);
}

void AgentWatch::pollAgent() {
    const auto now = stamp(agentPath());
    if (now != agentStamp_) {
        agentStamp_ = now;
        bool tooLarge = false;
        const auto bytes = AgentFiles::readSmall(agentPath(), &tooLarge);
        if (tooLarge)
            agentLog.error("agent.json is larger than %lld bytes; not read", AgentFiles::maxRecordBytes);
        if (bytes) {
            if (const auto parsed = AgentInfo::parse(*bytes); parsed && parsed != info_) setInfo(*parsed);
        }
    }
    if (!info_) return;
    const auto pid = info_->pid;
    setRunning(pid && *pid >= 1 && ::kill(*pid, 0) == 0);
    tail(info_->transcript);
}

void AgentWatch::resetTranscript() {
    offset_ = 0;
    partial_.clear();
    skippingLine_ = false;
    setLastLine(std::nullopt);
}

void AgentWatch::tail(const QString& path) {
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const qint64 size = std::max<qint64>(file.size(), 0);
    if (size < offset_) resetTranscript();
    if (offset_ >= size) return;

    // More new bytes than one read may take (a first look at a long transcript, or a burst between
    // polls): only the last tailBytes are read, starting at the line after the cut.
    const bool cut = size - offset_ > tailBytes;
    const qint64 from = cut ? size - tailBytes : offset_;
    if (!file.seek(from)) return;
    QByteArray bytes = file.read(size - from);
    if (bytes.size() != size - from) return;
    offset_ = size;
    if (cut) {
        partial_.clear();
        skippingLine_ = true;
    }
    if (skippingLine_) {
        const qsizetype newline = bytes.indexOf('\n');
        if (newline < 0) return;
        bytes.remove(0, newline + 1);
        skippingLine_ = false;
    }
    takeLines(bytes);
}

void AgentWatch::takeLines(const QByteArray& bytes) {
    partial_ += bytes;
    const qsizetype newline = partial_.lastIndexOf('\n');
    if (newline < 0) {
        // A line that never ends must not grow without bound; it is dropped up to its newline.
        if (partial_.size() > tailBytes) {
            partial_.clear();
            skippingLine_ = true;
        }
        return;
    }
    const QByteArray complete = partial_.left(newline);
    partial_.remove(0, newline + 1);
    if (const auto line = AgentLine::last(complete, clock_.now())) setLastLine(line);
}

void AgentWatch::setBoot(const std::optional<BootState>& boot, bool staged) {
    if (boot != boot_) {
        boot_ = boot;
        emit bootChanged();
    }
    if (staged != bootIsStaged_) {
        bootIsStaged_ = staged;
        emit bootIsStagedChanged();
    }
}

void AgentWatch::setInfo(const AgentInfo& info) {
    info_ = info;
    emit infoChanged();
    resetTranscript();
}

void AgentWatch::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    emit runningChanged();
}

void AgentWatch::setLastLine(const std::optional<AgentLine>& line) {
    if (line == lastLine_) return;
    lastLine_ = line;
    emit lastLineChanged();
}
