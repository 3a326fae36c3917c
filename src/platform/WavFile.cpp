/*
 * Turns WAV bytes into interleaved 16-bit samples and back. parse walks the chunks after the
 * 12-byte RIFF header, skips those it does not know, remembers the format and returns at the first
 * "data" chunk, so "fmt " has to come before it. Numbers go through explicit little-endian
 * conversions, which keeps the result independent of the host's byte order.
 */
#include "platform/WavFile.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace {

constexpr quint16 pcm = 1;
constexpr quint16 extensible = 0xFFFE;
// Sounds and questions are seconds long; a file claiming more is not read whole.
constexpr qint64 maxBytes = 64 * 1024 * 1024;

quint16 u16(const char* at) {
    return qFromLittleEndian<quint16>(at);
}
quint32 u32(const char* at) {
    return qFromLittleEndian<quint32>(at);
}

void put16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}
void put32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

std::optional<WavFile> WavFile::parse(const QByteArray& bytes) {
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return std::nullopt;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    std::optional<Audio::Format> format;
    qsizetype at = 12;
    // A chunk starts with eight bytes, its id and its body size; when fewer are left, the search
    // ends without a result.
    while (at + 8 <= size) {
        const QByteArray id(data + at, 4);
        const qsizetype declared = u32(data + at + 4);
        const qsizetype body = at + 8;
        // A streamed file leaves the size of its last chunk open: take what is there.
        const qsizetype length = std::min(declared, size - body);
        if (id == "fmt ") {
            if (length < 16) return std::nullopt;
            quint16 tag = u16(data + body);
            // The extensible form carries the real sample type in the first two bytes of the GUID
            // at offset 24, hence at least 26 bytes.
            if (tag == extensible && length >= 26) tag = u16(data + body + 24);
            const quint16 channels = u16(data + body + 2);
            const quint32 rate = u32(data + body + 4);
            const quint16 bits = u16(data + body + 14);
            if (tag != pcm || bits != 16 || channels == 0 || rate == 0) return std::nullopt;
            format = Audio::Format{double(rate), int(channels)};
        } else if (id == "data") {
            if (!format) return std::nullopt;
            WavFile file;
            file.format = *format;
            // Drops an odd byte and an incomplete last frame: 7 bytes of stereo hold 3 whole
            // samples, of which 2 are kept.
            const qsizetype count = length / 2 / format->channels * format->channels;
            file.samples.resize(size_t(count));
            for (qsizetype i = 0; i < count; ++i)
                file.samples[size_t(i)] = qint16(u16(data + body + 2 * i));
            return file;
        }
        // Chunks are padded to an even length, so a declared size of 5 moves on by 6. A size
        // reaching past the end stops the loop.
        at = body + declared + (declared & 1);
    }
    return std::nullopt;
}

std::optional<WavFile> WavFile::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxBytes) return std::nullopt;
    return parse(file.readAll());
}

QByteArray WavFile::encode() const {
    const quint32 dataBytes = quint32(samples.size() * 2);
    const quint16 channels = quint16(format.channels);
    const quint32 rate = quint32(format.sampleRate);
    QByteArray out;
    out.reserve(44 + qsizetype(dataBytes));
    out.append("RIFF");
    // The RIFF size leaves out its own first eight bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data header make 36.
    put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, pcm);
    put16(out, channels);
    put32(out, rate);
    // Bytes per second, then bytes per frame: 16000 Hz mono gives 32000 and 2.
    put32(out, rate * channels * 2);
    put16(out, quint16(channels * 2));
    put16(out, 16);
    out.append("data");
    put32(out, dataBytes);
    for (qint16 sample : samples)
        put16(out, quint16(sample));
    return out;
}
