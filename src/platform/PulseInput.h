// The microphone through the PulseAudio client library (served by PulseAudio or PipeWire): a context
// that watches sources and the server for changes, and a simple-API record stream of 16 kHz mono
// 16-bit samples from the default source while capturing. No server or no source is no input.
#pragma once

#include "platform/AudioInput.h"

#include <atomic>
#include <mutex>
#include <thread>

struct pa_context;
struct pa_simple;
struct pa_threaded_mainloop;

class PulseInput final : public Audio::Engine {
public:
    // `server` as PULSE_SERVER writes it; none: the client library's default.
    PulseInput(std::optional<QString> server, Events events);
    ~PulseInput() override;
    PulseInput(const PulseInput&) = delete;
    PulseInput& operator=(const PulseInput&) = delete;

    // Connects again first when the server went away since.
    Audio::Format inputFormat() override;
    void installTap(qsizetype frames, Audio::Tap tap) override;
    void removeTap() override;
    std::optional<QString> start() override;
    void stop() override;
    bool isRunning() const override { return running_; }

    static constexpr double connectLimit = 2.0; // seconds to wait for a server that does not answer

private:
    bool connect();
    void disconnect();
    bool defaultSourceExists();
    void contextChanged();
    void sourcesChanged(unsigned type);
    const char* serverName() const;

    std::optional<QByteArray> server_;
    Events events_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false; // under the loop's lock
    Audio::TapSlot tap_;
    pa_simple* stream_ = nullptr;
    std::atomic<bool> running_ = false;
    std::atomic<bool> stopping_ = false;
    std::thread reader_;
};
