#include "platform/AudioInput.h"

#include <cmath>
#include <mutex>

namespace Audio {

namespace {

// An input that is never there.
class NoInput final : public Engine {
public:
    Format inputFormat() override { return {}; }
    void installTap(qsizetype, Tap) override {}
    void removeTap() override {}
    std::optional<QString> start() override { return QStringLiteral("no input device"); }
    void stop() override {}
    bool isRunning() const override { return false; }
};

std::mutex factoryMutex;
EngineFactory& installedFactory() {
    static EngineFactory factory;
    return factory;
}
} // namespace

std::unique_ptr<Engine> makeEngine(Engine::Events events) {
    EngineFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = installedFactory();
    }
    if (factory) return factory(std::move(events));
    return std::make_unique<NoInput>();
}

void setEngineFactoryForTesting(EngineFactory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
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
    const auto count = qsizetype(std::floor(double(frames - 1) / step)) + 1;
    result.resize(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const double at = double(i) * step;
        const auto left = qsizetype(at);
        const qsizetype right = std::min(left + 1, frames - 1);
        const double weight = at - double(left);
        result[size_t(i)] = qint16(std::lround(mono(left) * (1 - weight) + mono(right) * weight));
    }
    return result;
}

} // namespace Audio
