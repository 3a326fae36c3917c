/*
 * Chooses the engine that supplies microphone audio, guards the tap shared by an engine's queue
 * and its capture thread, and converts samples to 16 kHz mono. An installed factory wins over the
 * WAV file, which wins over PulseAudio. The factory has one mutex for the process, while each tap
 * slot has its own.
 */
#include "platform/AudioInput.h"

#include "platform/Environment.h"
#include "platform/PulseInput.h"
#include "platform/WavInput.h"

#include <cmath>
#include <mutex>

namespace Audio {

namespace {

std::mutex factoryMutex;
EngineFactory& installedFactory() {
    static EngineFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<Engine> makeEngine(Engine::Events events) {
    EngineFactory factory;
    {
        // The factory is copied under the lock but called after its release, so it may itself
        // install another one without deadlocking.
        std::lock_guard lock(factoryMutex);
        factory = installedFactory();
    }
    if (factory) return factory(std::move(events));
    const QString wav = Environment::value("KIV_MIC_WAV");
    if (!wav.isEmpty()) return std::make_unique<WavInput>(WavFile::read(wav), std::move(events));
    return std::make_unique<PulseInput>(Environment::get("PULSE_SERVER"), std::move(events));
}

void setEngineFactoryForTesting(EngineFactory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

void TapSlot::install(qsizetype frames, Tap tap) {
    std::lock_guard lock(mutex_);
    frames_ = std::max<qsizetype>(1, frames);
    tap_ = std::move(tap);
}

void TapSlot::remove() {
    std::lock_guard lock(mutex_);
    tap_ = nullptr;
}

qsizetype TapSlot::frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

void TapSlot::deliver(const Buffer& buffer) {
    // The lock is held while the tap runs, so once remove() returns no call to the old tap is in
    // progress. A tap must therefore not call back into its own slot.
    std::lock_guard lock(mutex_);
    if (tap_) tap_(buffer);
}

std::vector<qint16> toMono16k(const qint16* samples, qsizetype frames, const Format& format) {
    std::vector<qint16> result;
    if (!samples || frames <= 0 || !format.usable() || format.channels < 0) return result;
    const int channels = format.channels;
    auto mono = [&](qsizetype frame) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[frame * channels + c];
        return double(sum) / channels;
    };
    if (format.sampleRate == sampleRate) {
        result.resize(size_t(frames));
        for (qsizetype i = 0; i < frames; ++i)
            result[size_t(i)] = qint16(std::lround(mono(i)));
        return result;
    }
    const double step = format.sampleRate / sampleRate;
    // Keeps the last position within the input: 480 frames at 48 kHz give step 3 and floor(479 /
    // 3) + 1 = 160 samples.
    const auto count = qsizetype(std::floor(double(frames - 1) / step)) + 1;
    result.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const double at = double(i) * step;
        const auto left = qsizetype(at);
        // The last frame has no right neighbour and stands in for it.
        const qsizetype right = std::min(left + 1, frames - 1);
        const double weight = at - double(left);
        result[size_t(i)] = qint16(std::lround(mono(left) * (1 - weight) + mono(right) * weight));
    }
    return result;
}

} // namespace Audio
