/*
 * Polls two files and a transcript, and turns what changed into signals. A 500 ms timer drives
 * both polls; each compares a file's stamp with the last one and reads the file only when they
 * differ. The agent record also supplies the process id to probe and the path of the transcript,
 * which is read onward from a kept offset. Setters emit on a real change, so repeated polls of the
 * same state stay silent.
 */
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
    // With a 500 ms interval, the even ticks make the agent poll run once a second.
    if (ticks_ % 2 == 0) pollAgent();
}

std::optional<AgentWatch::Stamp> AgentWatch::stamp(const QString& path) {
    struct stat st {};
    // A file that cannot be examined has no stamp. Two such looks in a row compare equal, so a
    // file that stays missing is not read again.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return Stamp{qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec), qint64(st.st_size),
                 qint64(st.st_ino)};
}

void AgentWatch::pollStatus() {
    const auto now = stamp(statusPath());
    if (now == statusStamp_) return;
    // Stored before the read: a rewrite that lands between the two gives another stamp next time
    // and is read then. A record that does not parse is also not retried until the file changes,
    // and the last good phase stays.
    statusStamp_ = now;
    bool tooLarge = false;
    const auto bytes = AgentFiles::readSmall(statusPath(), &tooLarge);
    if (tooLarge)
        agentLog.error("status.json is larger than %lld bytes; not read", AgentFiles::maxRecordBytes);
    if (!bytes) return;
    auto parsed = BootState::parse(*bytes);
    if (!parsed) return;
    // Needs the previous boot_, so it must come before setBoot replaces it.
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
    // Signal 0 delivers nothing and only tests whether the process can be signalled. Ids below 1
    // are kept out because kill takes 0 and negative numbers as process groups.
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
    // A file shorter than the offset was cut or replaced, so the kept position and partial line no
    // longer apply.
    if (size < offset_) resetTranscript();
    if (offset_ >= size) return;

    // Only a first look at a long transcript starts near its end, inside a line that is dropped. Later
    // looks take everything new, so a burst between two polls loses none of its lines.
    if (offset_ == 0 && size > tailBytes) {
        // For 600000 bytes the offset becomes 600000 - 524288 = 75712, and everything up to the
        // next newline is skipped.
        offset_ = size - tailBytes;
        partial_.clear();
        skippingLine_ = true;
    }
    if (!file.seek(offset_)) return;
    std::optional<AgentLine> newest;
    while (offset_ < size) {
        const QByteArray bytes = file.read(std::min(readBytes, size - offset_));
        if (bytes.isEmpty()) break;
        offset_ += bytes.size();
        if (auto line = takeLines(bytes)) newest = line;
    }
    if (newest) setLastLine(newest);
}

std::optional<AgentLine> AgentWatch::takeLines(QByteArrayView bytes) {
    qsizetype from = 0;
    const auto lineEnd = [&] { return bytes.indexOf('\n', from); };
    if (skippingLine_) {
        const qsizetype newline = lineEnd();
        if (newline < 0) return std::nullopt;
        from = newline + 1;
        skippingLine_ = false;
    }
    const qsizetype first = lineEnd();
    // Only the first line can be too long here: later ones begin inside this piece, which is far
    // smaller than maxLine.
    if (first < 0 ? partial_.size() + (bytes.size() - from) > maxLine
                  : partial_.size() + (first - from) > maxLine) {
        agentLog.error("skipping a transcript line longer than %lld bytes", qlonglong(maxLine));
        partial_.clear();
        if (first < 0) {
            skippingLine_ = true;
            return std::nullopt;
        }
        from = first + 1;
    }
    const qsizetype last = bytes.lastIndexOf('\n');
    if (last < from) {
        partial_.append(bytes.sliced(from));
        return std::nullopt;
    }
    // With "ab" held and "c\nde\nf" read, the complete part is "abc\nde" and "f" is held for the
    // next piece.
    const QByteArray complete = partial_ + bytes.sliced(from, last - from).toByteArray();
    partial_ = bytes.sliced(last + 1).toByteArray();
    return AgentLine::last(complete, clock_.now());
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
    // The offset belongs to the previous record's transcript, so the next tail starts afresh.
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
