// Cuts a byte stream into lines at newline bytes with bounded memory: a line longer than the limit is
// dropped whole, up to its newline, and counted, so a stream that never sends a newline cannot grow it.
#pragma once

#include <QByteArray>
#include <QList>

class LineBuffer {
public:
    explicit LineBuffer(qsizetype limit = 1024 * 1024) : limit_(limit) {}

    // Takes one chunk and returns the lines it completed, without their newlines.
    QList<QByteArray> append(const QByteArray& chunk);
    // Lines dropped for their length so far.
    int dropped() const { return dropped_; }
    // Bytes after the last newline, waiting for the rest of their line.
    qsizetype pending() const { return buffer_.size(); }

private:
    qsizetype limit_;
    QByteArray buffer_;
    bool skipping_ = false;
    int dropped_ = 0;
};
