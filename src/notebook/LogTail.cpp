#include "notebook/LogTail.h"

#include "platform/Log.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const Log tailLog("notebook");

// Counted wrappers, so the cost of an idle poll can be stated in system calls and not only in time.
std::atomic<quint64> calls{0};

int countedStat(const QByteArray& path, struct stat* info) {
    ++calls;
    return ::stat(path.constData(), info);
}

int countedOpen(const QByteArray& path) {
    ++calls;
    return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
}

int countedFstat(int fd, struct stat* info) {
    ++calls;
    return ::fstat(fd, info);
}

ssize_t countedPread(int fd, char* buffer, size_t size, off_t at) {
    ssize_t n;
    do {
        ++calls;
        n = ::pread(fd, buffer, size, at);
    } while (n < 0 && errno == EINTR);
    return n;
}

void countedClose(int fd) {
    ++calls;
    ::close(fd);
}

// Bytes read per system call: large enough for few calls, small enough to keep memory flat.
constexpr qint64 chunk = 1024 * 1024;
// Change times this close to the look are compared by content too: the kernel steps its file times
// by a clock tick (up to 10 ms) and a writer's clock may lag the reader's by a little.
constexpr qint64 racyNs = 100'000'000;

} // namespace

quint64 LogTail::systemCalls() {
    return calls.load();
}

void LogTail::reset() {
    offset_ = 0;
    partial_.clear();
    recent_.clear();
    skipping_ = false;
}

void LogTail::remember(QByteArrayView bytes) {
    if (bytes.size() >= checkedBytes) {
        recent_ = bytes.last(checkedBytes).toByteArray();
        return;
    }
    recent_.append(bytes);
    if (recent_.size() > checkedBytes) recent_.remove(0, recent_.size() - checkedBytes);
}

bool LogTail::restartIfChanged(const Identity& identity, quint64 size) {
    const bool replaced = identity_ && *identity_ != identity;
    identity_ = identity;
    if (!replaced && size >= offset_) return false;
    reset();
    return true;
}

LogTail::Result LogTail::read(const QString& path, qint64 budget, const LineHandler& onLine) {
    const QByteArray name = path.toLocal8Bit();
    struct stat info {};
    if (countedStat(name, &info) != 0) return {};
    if (restartIfChanged({info.st_dev, info.st_ino}, quint64(info.st_size))) return {Status::Restarted};
    if (quint64(info.st_size) == offset_) {
        if (unchanged(name, info)) return {Status::Idle, false, offset_};
        reset();
        return {Status::Restarted};
    }

    const int fd = countedOpen(name);
    if (fd < 0) return {};
    // Replaced between the look and the open: start over with the file that is there now.
    if (countedFstat(fd, &info) != 0 || restartIfChanged({info.st_dev, info.st_ino}, quint64(info.st_size))) {
        countedClose(fd);
        return {Status::Restarted};
    }
    // Only what the look saw: a record added since waits for the next read, and no call is spent on the end.
    const qint64 unread = qint64(quint64(info.st_size) - offset_);
    qint64 left = std::min(budget, unread);
    const bool more = left < unread;
    // The first read starts a few bytes early, at the last bytes read before, to see they are still there.
    qsizetype check = recent_.size();
    QByteArray buffer(qsizetype(std::min(chunk, std::max<qint64>(left, 1))) + check, Qt::Uninitialized);
    while (left > 0) {
        const qint64 want = std::min<qint64>(left, buffer.size() - check) + check;
        const ssize_t n = countedPread(fd, buffer.data(), size_t(want), off_t(offset_ - quint64(check)));
        if (n <= check) break;
        if (check > 0) {
            if (QByteArrayView(buffer.constData(), check) != QByteArrayView(recent_)) {
                // Rewritten in place or replaced under the same inode: what was read is gone.
                countedClose(fd);
                reset();
                return {Status::Restarted};
            }
        }
        const QByteArrayView fresh(buffer.constData() + check, n - check);
        feed(fresh, onLine);
        left -= fresh.size();
        check = 0;
    }
    countedClose(fd);
    noteChangeTime(info);
    return {Status::Read, more, quint64(info.st_size)};
}

void LogTail::noteChangeTime(const struct stat& info) {
    changed_ = info.st_ctim;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageNs =
        qint64(now.tv_sec - changed_.tv_sec) * 1'000'000'000 + (now.tv_nsec - changed_.tv_nsec);
    racy_ = ageNs < racyNs;
}

bool LogTail::unchanged(const QByteArray& name, const struct stat& info) {
    const bool touched =
        racy_ || info.st_ctim.tv_sec != changed_.tv_sec || info.st_ctim.tv_nsec != changed_.tv_nsec;
    if (!touched || recent_.isEmpty()) return true;
    const int fd = countedOpen(name);
    if (fd < 0) return true; // nothing to compare with: the next look tries again
    QByteArray bytes(recent_.size(), Qt::Uninitialized);
    const ssize_t n =
        countedPread(fd, bytes.data(), size_t(bytes.size()), off_t(offset_ - quint64(bytes.size())));
    countedClose(fd);
    noteChangeTime(info);
    return n == bytes.size() && bytes == recent_;
}

void LogTail::feed(QByteArrayView bytes, const LineHandler& onLine) {
    remember(bytes);
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0) {
            if (!skipping_) partial_.append(bytes.sliced(start));
            if (partial_.size() > maxLine) {
                tailLog.error("skipping a notebook line longer than %{public}lld bytes", qlonglong(maxLine));
                partial_.clear();
                skipping_ = true;
            }
            offset_ += quint64(bytes.size() - start);
            return;
        }
        const QByteArrayView piece = bytes.sliced(start, newline - start);
        offset_ += quint64(newline - start + 1);
        if (skipping_) {
            skipping_ = false;
        } else if (partial_.isEmpty()) {
            onLine(piece, offset_);
        } else if (partial_.size() + piece.size() > maxLine) {
            tailLog.error("skipping a notebook line longer than %{public}lld bytes", qlonglong(maxLine));
            partial_.clear();
        } else {
            partial_.append(piece);
            const QByteArray line = std::move(partial_);
            partial_ = QByteArray();
            onLine(line, offset_);
        }
        start = newline + 1;
    }
}

std::optional<QByteArray> LogTail::readSmall(const QString& path, qsizetype limit) {
    const int fd = countedOpen(path.toLocal8Bit());
    if (fd < 0) return std::nullopt;
    QByteArray contents(limit + 1, Qt::Uninitialized);
    qsizetype size = 0;
    bool failed = false;
    while (size < contents.size()) {
        const ssize_t want = contents.size() - size;
        const ssize_t n = countedPread(fd, contents.data() + size, size_t(want), off_t(size));
        if (n < 0) failed = true;
        if (n <= 0) break;
        size += n;
        // A regular file gives less than asked only at its end: spare the extra call that would say so.
        if (n < want) break;
    }
    countedClose(fd);
    if (failed || size > limit) return std::nullopt;
    contents.truncate(size);
    return contents;
}
