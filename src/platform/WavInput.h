// An audio engine that plays a WAV file as if it were spoken into the microphone: each start plays the
// file from its beginning as 16 kHz mono, then silence until stopped. For tests and the demo.
#pragma once

#include "platform/AudioInput.h"
#include "platform/WavFile.h"

#include <atomic>
#include <mutex>
#include <thread>

class WavInput final : public Audio::Engine {
public:
    // A file that does not read as 16-bit PCM WAV makes an engine without input. `paced` delivers
    // buffers at the pace of a live input; otherwise the file's part goes as fast as it is taken, and
    // only the silence after it is paced.
    WavInput(const std::optional<WavFile>& file, Events events, bool paced = true);
    ~WavInput() override;

    Audio::Format inputFormat() override;
    void installTap(qsizetype frames, Audio::Tap tap) override;
    void removeTap() override;
    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override { return running_; }

private:
    void play();
    void deliver(const qint16* samples, qsizetype frames);

    std::vector<qint16> samples_; // 16 kHz mono
    bool hasInput_;
    Events events_;
    bool paced_;
    Audio::TapSlot tap_;
    std::atomic<bool> running_ = false;
    std::thread thread_;
};
