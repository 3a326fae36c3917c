// Follows a file that other processes append to: reads only the bytes added since the last read, cuts
// them into whole lines, holds a line still being written, and notices a file that shrank, was replaced
// or was rewritten.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

class LogTail {
public:
    // A line without its newline, and the file offset just past that newline.
    using LineHandler = std::function<void(QByteArrayView line, quint64 end)>;

    enum class Status {
        Missing,  // the file could not be looked at or opened; nothing changed
        Idle,     // nothing new
        Read,     // new bytes were read (perhaps no whole line yet)
        Restarted // the file shrank or is another file now: the tail starts over; the caller resets too
    };

    struct Result {
        Status status = Status::Missing;
        bool more = false; // the budget ran out before the end of the file
        quint64 size = 0;  // the file's size when the read began
    };

    // A line longer than this is skipped (and logged once) instead of held in memory.
    static constexpr qsizetype maxLine = 16 * 1024 * 1024;
    // How many of the bytes read last are compared again when the file has grown.
    static constexpr qsizetype checkedBytes = 256;

    // Reads what is new in `path`, at most `budget` bytes, handing each whole line to `onLine`.
    Result read(const QString& path, qint64 budget, const LineHandler& onLine);
    // The pure half of read(): the bytes that follow those fed before.
    void feed(QByteArrayView bytes, const LineHandler& onLine);
    // Forgets the file: the next read starts at its beginning.
    void reset();

    quint64 offset() const { return offset_; }
    qsizetype pending() const { return partial_.size(); }

    // A small whole file (at most `limit` bytes), or nothing when missing, unreadable or larger.
    static std::optional<QByteArray> readSmall(const QString& path, qsizetype limit);
    // Every system call the tail and readSmall have made in this process, for the idle-poll budget.
    static quint64 systemCalls();

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    bool restartIfChanged(const Identity& identity, quint64 size);
    void remember(QByteArrayView bytes);
    // Whether the bytes read last still stand before `offset_` in a file of that very size: not so for
    // one rewritten to the same size, or replaced by one of that size that got the old inode number.
    bool unchanged(const QByteArray& name, const struct stat& info);
    void noteChangeTime(const struct stat& info);

    quint64 offset_ = 0;
    QByteArray partial_;
    // The last bytes read, up to `offset_`. A file that grew must still hold them there: one truncated
    // and regrown in place, or replaced by a file that got the old inode number, does not.
    QByteArray recent_;
    bool skipping_ = false;
    std::optional<Identity> identity_;
    // The file's status-change time at the last look. The kernel keeps it in coarse steps, so a time
    // too close to that look could hide a later change: then the bytes are compared once more.
    struct timespec changed_ {};
    bool racy_ = false;
};
