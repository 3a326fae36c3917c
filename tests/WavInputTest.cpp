/*
 * Checks reading and writing of 16-bit WAV data, its conversion to 16 kHz mono, and an input that
 * plays such a file to a tap as a microphone would. The files come from one generator with
 * predictable samples. The playback tests count what the tap receives under a lock, so the test
 * can poll the total while buffers arrive.
 */
#include "platform/WavInput.h"

#include "platform/WavFile.h"
#include "support/Wait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Samples run from -1000 to 999 and vary from one to the next, so swapped or lost ones show. A few
// are zero, the first at index 1000, where 37000 % 2000 is 1000.
WavFile tone(double rate, int channels, qsizetype frames) {
    WavFile file;
    file.format = {rate, channels};
    for (qsizetype i = 0; i < frames * channels; ++i)
        file.samples.push_back(qint16((i * 37) % 2000 - 1000));
    return file;
}

TEST(WavFile, EncodesAndReadsBackSixteenBitPCM) {
    const WavFile original = tone(22050, 2, 300);
    const std::optional<WavFile> read = WavFile::parse(original.encode());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format, original.format);
    EXPECT_EQ(read->samples, original.samples);
    EXPECT_DOUBLE_EQ(tone(16000, 1, 8000).seconds(), 0.5);
}

TEST(WavFile, SkipsOtherChunksAndTakesWhatAStreamedFileHolds) {
    QByteArray bytes = tone(16000, 1, 100).encode();
    // Offset 12 is just behind "RIFF", the size and "WAVE". The literal is split because \x00abcd
    // would be read as one long hex escape, and the length is given because of the zero bytes.
    bytes.insert(12, QByteArray("LIST\x04\x00\x00\x00" "abcd", 12)); // a chunk before "fmt "
    QByteArray streamed = bytes;
    // Little-endian for 2147483647 bytes, far more than the 200 present, so the reader has to stop
    // at the end of the data.
    streamed.replace(streamed.indexOf("data") + 4, 4, QByteArray("\xff\xff\xff\x7f", 4)); // size left open
    for (const QByteArray& file : {bytes, streamed}) {
        const auto read = WavFile::parse(file);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->frames(), 100);
    }
}

TEST(WavFile, RefusesWhatIsNotSixteenBitPCM) {
    QByteArray eightBit = tone(16000, 1, 10).encode();
    // The "fmt " fields start at offset 20, so 20 holds the format tag and 34 the low byte of the
    // sample size.
    eightBit[34] = 8; // bits per sample
    QByteArray floating = tone(16000, 1, 10).encode();
    floating[20] = 3; // IEEE float
    for (const QByteArray& file :
         {QByteArray(), QByteArray("RIFF\0\0\0\0WAVE", 12), QByteArray("not a wav file"), eightBit, floating,
          tone(16000, 1, 10).encode().left(30)})
        EXPECT_FALSE(WavFile::parse(file));
}

TEST(AudioFormat, EverythingBecomesSixteenKilohertzMono) {
    const WavFile stereo = tone(16000, 2, 4);
    const std::vector<qint16> averaged = Audio::toMono16k(stereo.samples.data(), 4, stereo.format);
    ASSERT_EQ(averaged.size(), 4u);
    // The first pair is -1000 and -963, whose mean of -981.5 rounds away from zero to -982.
    EXPECT_EQ(averaged[0], std::lround((stereo.samples[0] + stereo.samples[1]) / 2.0));

    const WavFile speech = tone(22050, 1, 22050);
    EXPECT_EQ(Audio::toMono16k(speech.samples.data(), speech.frames(), speech.format).size(), 16000u);
    const WavFile high = tone(48000, 2, 4800);
    EXPECT_EQ(Audio::toMono16k(high.samples.data(), high.frames(), high.format).size(), 1600u);
    EXPECT_TRUE(Audio::toMono16k(nullptr, 10, speech.format).empty());
}

// What a tap received.
struct Heard {
    std::mutex mutex;
    qsizetype frames = 0;
    qsizetype loud = 0; // frames that are not silence
    int buffers = 0;
    void add(const Audio::Buffer& buffer) {
        std::lock_guard lock(mutex);
        ++buffers;
        frames += buffer.frames;
        // Indexing by frame is enough because the format is mono, which the check below confirms.
        for (qsizetype i = 0; i < buffer.frames; ++i)
            if (buffer.samples[i] != 0) ++loud;
        EXPECT_EQ(buffer.format, (Audio::Format{16000, 1}));
    }
    qsizetype total() {
        std::lock_guard lock(mutex);
        return frames;
    }
};

TEST(WavInput, PlaysTheFileAtEachStartThenSilence) {
    // 5 * 1024 is 5120 frames, so at least 2120 of them must be silence after the 3000 from the
    // file.
    WavInput input(tone(16000, 1, 3000), {}, false);
    ASSERT_TRUE(input.inputFormat().usable());
    for (int round = 0; round < 2; ++round) {
        Heard heard;
        input.installTap(1024, [&](const Audio::Buffer& buffer) { heard.add(buffer); });
        ASSERT_FALSE(input.start());
        EXPECT_TRUE(input.isRunning());
        ASSERT_TRUE(waitFor([&] { return heard.total() >= 5 * 1024; }, 5)) << "silence follows the file";
        // The tap refers to this round's local counter, so it is removed and the input stopped
        // before loud is read without the lock and the counter goes away.
        input.removeTap();
        input.stop();
        EXPECT_FALSE(input.isRunning());
        // One of the 3000 samples is itself zero, so a complete playback counts 2999.
        EXPECT_GE(heard.loud, 2990) << "the whole file, in round " << round;
        EXPECT_LE(heard.loud, 3000);
    }
}

TEST(WavInput, IsPacedLikeALiveInput) {
    WavInput input(tone(16000, 1, 16000), {}, true);
    Heard heard;
    input.installTap(1024, [&](const Audio::Buffer& buffer) { heard.add(buffer); });
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_FALSE(input.start());
    ASSERT_TRUE(waitFor([&] { return heard.total() >= 8 * 1024; }, 5));
    input.stop();
    // Eight buffers last 512 ms. The 20 ms taken off allow for timer slack.
    EXPECT_GE(elapsed.elapsed(), 8 * 64 - 20) << "1024 frames are 64 ms";
}

TEST(WavInput, AFileThatDoesNotReadIsNoInput) {
    WavInput input(WavFile::read("/nonexistent.wav"), {});
    EXPECT_FALSE(input.inputFormat().usable());
    EXPECT_EQ(input.start(), "no input device");
}

} // namespace
