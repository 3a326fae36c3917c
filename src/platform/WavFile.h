// Reading and writing 16-bit PCM WAV files: the sounds the app plays, and the recorded questions that
// tests and the demo play into the microphone path.
#pragma once

#include "platform/AudioInput.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

struct WavFile {
    Audio::Format format;
    std::vector<qint16> samples; // interleaved

    qsizetype frames() const { return format.channels > 0 ? qsizetype(samples.size()) / format.channels : 0; }
    double seconds() const { return format.sampleRate > 0 ? double(frames()) / format.sampleRate : 0; }

    // A RIFF/WAVE file of 16-bit integer PCM; nothing for anything else or a damaged file.
    static std::optional<WavFile> parse(const QByteArray& bytes);
    static std::optional<WavFile> read(const QString& path);
    QByteArray encode() const;
};
