/*
 * Splits chunks into lines, carrying an unfinished line in buffer_ and the discarding of an
 * overlong one in skipping_ from call to call.
 */
#include "core/LineBuffer.h"

QList<QByteArray> LineBuffer::append(const QByteArray& chunk) {
    QList<QByteArray> lines;
    qsizetype from = 0;
    while (from < chunk.size()) {
        const qsizetype newline = chunk.indexOf('\n', from);
        const qsizetype end = newline < 0 ? chunk.size() : newline;
        if (!skipping_) buffer_.append(chunk.constData() + from, end - from);
        // With a limit of 4, "abcd" is kept and "abcde" is dropped.
        if (!skipping_ && buffer_.size() > limit_) {
            buffer_.clear();
            skipping_ = true;
            ++dropped_;
        }
        if (newline < 0) break;
        if (!skipping_) lines.append(buffer_);
        buffer_.clear();
        skipping_ = false;
        from = newline + 1;
    }
    return lines;
}
