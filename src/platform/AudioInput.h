// The microphone's audio engine: capture from the system's default input, delivered in 1024-frame
// buffers of 16 kHz mono 16-bit samples, behind one interface so that tests and the demo can feed WAV
// files instead. An engine is driven from one queue; its buffers arrive on its own capture thread.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Audio {

inline constexpr double sampleRate = 16000;
inline constexpr qsizetype tapFrames = 1024;

struct Format {
    double sampleRate = 0;
    int channels = 0;
    bool usable() const { return sampleRate > 0 && channels != 0; }
    bool operator==(const Format&) const = default;
};

// Interleaved 16-bit samples, valid only during the call that hands them over.
struct Buffer {
    const qint16* samples = nullptr;
    qsizetype frames = 0;
    Format format;
};

using Tap = std::function<void(const Buffer&)>;

class Engine {
public:
    // What an engine reports on its own threads.
    struct Events {
        // The input's configuration changed: a source came or went, the default moved, the server
        // restarted or went away.
        std::function<void()> configurationChanged;
        // Capture broke while running; the engine has stopped itself. The argument says why.
        std::function<void(const QString& reason)> interrupted;
    };

    virtual ~Engine() = default;
    // The input's format; not usable when there is no input (no server, no source).
    virtual Format inputFormat() = 0;
    // The tap receives buffers of `frames` frames on the capture thread while the engine runs.
    virtual void installTap(qsizetype frames, Tap tap) = 0;
    virtual void removeTap() = 0;
    // Starts capturing; the error's description when it cannot.
    virtual std::optional<QString> start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// Where an engine keeps its tap: installed and removed on the engine's queue, called on its capture
// thread.
class TapSlot {
public:
    void install(qsizetype frames, Tap tap);
    void remove();
    qsizetype frames() const;
    // Hands the buffer to the tap, when one is installed.
    void deliver(const Buffer& buffer);

private:
    mutable std::mutex mutex_;
    Tap tap_;
    qsizetype frames_ = tapFrames;
};

using EngineFactory = std::function<std::unique_ptr<Engine>(Engine::Events events)>;

// A new engine on the system's input: the PulseAudio server's default source (PULSE_SERVER names the
// server, as for every PulseAudio client), or the WAV file KIV_MIC_WAV names, played as if spoken into
// the microphone. Creating it opens the input; a test's factory replaces both.
std::unique_ptr<Engine> makeEngine(Engine::Events events);
// Installs `factory` for every later makeEngine (an empty one goes back to the system's).
void setEngineFactoryForTesting(EngineFactory factory);

// Interleaved 16-bit samples of any rate and channel count as 16 kHz mono (channels averaged, linear
// interpolation between samples).
std::vector<qint16> toMono16k(const qint16* samples, qsizetype frames, const Format& format);

} // namespace Audio
