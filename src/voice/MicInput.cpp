#include "voice/MicInput.h"

#include <QElapsedTimer>

MicInput::MicInput(Audio::EngineFactory factory) : factory_(std::move(factory)) {}

MicInput::~MicInput() {
    // The engine goes on the queue it was used on; its threads end with it.
    queue_.sync([this] { drop(); });
}

void MicInput::settle() {
    queue_.sync([] {});
}

Audio::Engine& MicInput::ready() {
    if (engine_) return *engine_;
    QElapsedTimer elapsed;
    elapsed.start();
    const quint64 generation = ++generation_;
    Audio::Engine::Events events;
    // The engine reports on its own threads; the work happens on the queue. The engine ends its threads
    // before it is destroyed, and the queue outlives every engine, so `this` is safe to hold.
    events.configurationChanged = [this, generation] {
        queue_.async([this, generation] { configurationChanged(generation); });
    };
    events.interrupted = [this, generation](const QString& reason) {
        queue_.async([this, generation, reason] {
            if (generation != generation_ || !interrupted_) return;
            auto interrupted = interrupted_;
            Dispatch::main().async([interrupted, reason] { interrupted(reason); });
        });
    };
    engine_ = factory_(std::move(events));
    engine_->inputFormat(); // opening the input is what takes time
    log_.info("opened the input in %ld ms", long(elapsed.elapsed()));
    return *engine_;
}

void MicInput::drop() {
    engine_.reset();
    interrupted_ = nullptr;
    capturing_ = false;
}

void MicInput::configurationChanged(quint64 generation) {
    // A change while a question is recorded waits: the engine is reopened only when idle. A capture that
    // broke mid-question is not idle yet either: its question still has to hear why.
    if (generation != generation_ || !engine_ || engine_->isRunning() || capturing_) return;
    drop();
    ready();
}

void MicInput::warm() {
    queue_.async([this] { ready(); });
}

void MicInput::start(Audio::Tap tap, std::function<void(const std::optional<QString>&)> done,
                     std::function<void(const QString&)> interrupted) {
    queue_.async([this, tap = std::move(tap), done = std::move(done), interrupted = std::move(interrupted)] {
        Audio::Engine& engine = ready();
        const Audio::Format format = engine.inputFormat();
        std::optional<QString> error;
        if (format.usable()) {
            engine.removeTap();
            engine.installTap(Audio::tapFrames, tap);
            interrupted_ = interrupted;
            error = engine.start();
            capturing_ = !error;
            if (error) {
                engine.removeTap();
                drop();
            }
        } else {
            drop();
            error = noInput();
        }
        if (done) Dispatch::main().async([done, error] { done(error); });
    });
}

void MicInput::stop() {
    queue_.async([this] {
        if (!engine_) return;
        engine_->removeTap();
        engine_->stop();
        interrupted_ = nullptr;
        capturing_ = false;
    });
}
