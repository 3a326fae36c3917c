/*
 * Feeds samples, converted once in the constructor, to the installed tap from a thread of its own.
 * start launches play; stop clears running_ and joins the thread, so no buffer arrives after it
 * returns. The tap belongs before start, because play reads its buffer size only once.
 */
#include "platform/WavInput.h"

#include "platform/Dispatch.h"

#include <chrono>

WavInput::WavInput(const std::optional<WavFile>& file, Events events, bool paced)
    : hasInput_(file.has_value()), events_(std::move(events)), paced_(paced) {
    if (file) samples_ = Audio::toMono16k(file->samples.data(), file->frames(), file->format);
}

WavInput::~WavInput() {
    stop();
}

Audio::Format WavInput::inputFormat() {
    return hasInput_ ? Audio::Format{Audio::sampleRate, 1} : Audio::Format{};
}

void WavInput::installTap(qsizetype frames, Audio::Tap tap) {
    tap_.install(frames, std::move(tap));
}

void WavInput::removeTap() {
    tap_.remove();
}

std::optional<QString> WavInput::start() {
    if (!hasInput_) return QStringLiteral("no input device");
    // A second start while running succeeds without disturbing the playing thread.
    if (running_) return std::nullopt;
    running_ = true;
    thread_ = std::thread([this] {
        Dispatch::nameCurrentThread("wav-input");
        play();
    });
    return std::nullopt;
}

void WavInput::stop() {
    running_ = false;
    // May wait for up to one buffer period plus the tap's own work. The tap runs on the thread
    // joined here, so it must not call stop.
    if (thread_.joinable()) thread_.join();
}

void WavInput::deliver(const qint16* samples, qsizetype frames) {
    tap_.deliver(Audio::Buffer{samples, frames, Audio::Format{Audio::sampleRate, 1}});
}

void WavInput::play() {
    using Steady = std::chrono::steady_clock;
    const qsizetype frames = tap_.frames();
    const std::vector<qint16> silence(size_t(frames), 0);
    const auto period = std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double>(double(frames) / Audio::sampleRate));
    Steady::time_point next = Steady::now();
    qsizetype at = 0;
    const qsizetype total = qsizetype(samples_.size());
    while (running_) {
        const bool speaking = at < total;
        if (paced_ || !speaking) {
            // Deadlines add up from the first one, so late wake-ups do not accumulate: buffers of
            // 1600 frames at 16 kHz fall due at 100, 200 and 300 ms.
            next += period;
            std::this_thread::sleep_until(next);
            if (!running_) break;
        } else {
            // Keeps the deadline current, or the silence would start with a burst to catch up.
            next = Steady::now();
        }
        if (speaking) {
            const qsizetype count = std::min(frames, total - at);
            std::vector<qint16> chunk(samples_.begin() + at, samples_.begin() + at + count);
            // The last chunk is filled with zeros: 500 samples left for 1600 frames get 1100 of
            // them.
            chunk.resize(size_t(frames), 0);
            deliver(chunk.data(), frames);
            at += count;
        } else {
            deliver(silence.data(), frames);
        }
    }
}
