// The microphone's holder: one audio engine opened once and kept warm between questions on the serial
// queue ".mic", reopened when the input's configuration changes while it is idle, and started with a
// tap for each question. Completions come back on the main thread.
#pragma once

#include "platform/AudioInput.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class MicInput {
public:
    // The error's description when there is no usable input.
    static QString noInput() { return QStringLiteral("no input device"); }

    explicit MicInput(Audio::EngineFactory factory = Audio::makeEngine);
    ~MicInput();
    MicInput(const MicInput&) = delete;
    MicInput& operator=(const MicInput&) = delete;

    // Opens the engine ahead of use.
    void warm();
    // Installs `tap` and starts the engine; `done` receives the error, or none once it runs. When capture
    // breaks later, `interrupted` receives why. Both run on the main thread.
    void start(Audio::Tap tap, std::function<void(const std::optional<QString>& error)> done,
               std::function<void(const QString& reason)> interrupted = nullptr);
    // Removes the tap and stops the engine, which stays open for the next question.
    void stop();

    // Waits until the queue has done what was asked of it so far (tests).
    void settle();

private:
    Audio::Engine& ready();
    void drop();
    void configurationChanged(quint64 generation);

    Audio::EngineFactory factory_;
    std::unique_ptr<Audio::Engine> engine_;
    quint64 generation_ = 0; // which engine is open, so a late change of a dropped one is ignored
    std::function<void(const QString&)> interrupted_;
    bool capturing_ = false; // from a start until its stop, even when the capture broke in between
    Log log_{"mic"};
    // Last, so it stops before the engine goes.
    Dispatch::SerialQueue queue_{QStringLiteral("org.pavix.kiv.mic")};
};
