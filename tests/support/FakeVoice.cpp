/*
 * Stands in for audio capture and speech recognition by keeping their behaviour in state blocks
 * that a test object shares with the fakes it makes. The factories hold the block by shared_ptr,
 * so engines, requests and tasks stay usable after the test object is gone. Calls from the code
 * under test update counters and store callbacks there, and the test then sets those callbacks off
 * by hand. Callbacks are copied out under the mutex and called after its release, because they may
 * call back into the fake, which locks the same mutex.
 */
#include "support/FakeVoice.h"

#include <atomic>
#include <vector>

// ---------------------------------------------------------------- the microphone

struct FakeMic::State {
    // Guards the fields below. It is not recursive, so no callback may run while it is held.
    mutable std::mutex mutex;
    bool noInput = false;
    std::optional<QString> startError;
    int opened = 0;
    int starts = 0;
    int stops = 0;
    bool running = false;
    // One slot for the whole FakeMic, not one per engine: the latest installTap or removeTap on
    // whichever engine decides what feed() reaches.
    Audio::Tap tap;
    Audio::Engine::Events events;
};

namespace {

// Holds no state of its own and passes the calls on to closures over FakeMic's State. That type is
// private to FakeMic, so this class cannot name it.
class FakeEngine final : public Audio::Engine {
public:
    FakeEngine(std::function<Audio::Format()> format, std::function<std::optional<QString>()> start,
               std::function<void(Audio::Tap)> tap, std::function<void()> stop, std::function<bool()> running)
        : format_(std::move(format)), start_(std::move(start)), tap_(std::move(tap)), stop_(std::move(stop)),
          running_(std::move(running)) {}
    Audio::Format inputFormat() override { return format_(); }
    // The requested buffer size is ignored; the test chooses the size of each buffer in feed().
    void installTap(qsizetype, Audio::Tap tap) override { tap_(std::move(tap)); }
    void removeTap() override { tap_(nullptr); }
    std::optional<QString> start() override { return start_(); }
    void stop() override { stop_(); }
    bool isRunning() const override { return running_(); }

private:
    std::function<Audio::Format()> format_;
    std::function<std::optional<QString>()> start_;
    std::function<void(Audio::Tap)> tap_;
    std::function<void()> stop_;
    std::function<bool()> running_;
};

} // namespace

FakeMic::FakeMic() : state_(std::make_shared<State>()) {}

FakeMic::~FakeMic() {
    // Without the check, a FakeMic used just through factory() would remove a factory that another
    // one installed.
    if (installed_) Audio::setEngineFactoryForTesting(nullptr);
}

Audio::EngineFactory FakeMic::factory() const {
    // A copy of the pointer is captured instead of this, so the factory and its engines may
    // outlive the FakeMic.
    std::shared_ptr<State> state = state_;
    return [state](Audio::Engine::Events events) -> std::unique_ptr<Audio::Engine> {
        {
            std::lock_guard lock(state->mutex);
            ++state->opened;
            // The newest engine takes over the events, so changeConfiguration() and interrupt()
            // report to its owner and no longer to an earlier one's.
            state->events = std::move(events);
            state->running = false;
        }
        return std::make_unique<FakeEngine>(
            [state] {
                std::lock_guard lock(state->mutex);
                // Asked anew at each call, so setNoInput() also affects engines that already
                // exist. A default Format stands for having no input.
                return state->noInput ? Audio::Format{} : Audio::Format{Audio::sampleRate, 1};
            },
            [state]() -> std::optional<QString> {
                std::lock_guard lock(state->mutex);
                // Counted before the error check, so a failed start counts too, while running
                // keeps the value it had.
                ++state->starts;
                if (state->startError) return state->startError;
                state->running = true;
                return std::nullopt;
            },
            [state](Audio::Tap tap) {
                std::lock_guard lock(state->mutex);
                state->tap = std::move(tap);
            },
            [state] {
                std::lock_guard lock(state->mutex);
                // Stopping an engine that is not running does not count: start, stop, stop gives
                // one stop. The same holds for a stop after interrupt().
                if (state->running) ++state->stops;
                state->running = false;
            },
            [state] {
                std::lock_guard lock(state->mutex);
                return state->running;
            });
    };
}

void FakeMic::install() {
    Audio::setEngineFactoryForTesting(factory());
    installed_ = true;
}

void FakeMic::setNoInput(bool none) {
    std::lock_guard lock(state_->mutex);
    state_->noInput = none;
}

void FakeMic::setStartError(const std::optional<QString>& error) {
    // Read at start(), so an engine already made fails its next start as well; nullopt lets starts
    // succeed again.
    std::lock_guard lock(state_->mutex);
    state_->startError = error;
}

int FakeMic::opened() const {
    std::lock_guard lock(state_->mutex);
    return state_->opened;
}

int FakeMic::starts() const {
    std::lock_guard lock(state_->mutex);
    return state_->starts;
}

int FakeMic::stops() const {
    std::lock_guard lock(state_->mutex);
    return state_->stops;
}

bool FakeMic::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

bool FakeMic::feed(qsizetype frames) {
    Audio::Tap tap;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->running) return false;
        // The copy keeps the tap alive for the call below even if the code under test removes it
        // meanwhile.
        tap = state_->tap;
    }
    if (!tap) return false;
    // Silence, as just the number of frames matters here. The buffer points into this vector, so
    // the samples are valid until the tap returns and must be copied to be kept.
    const std::vector<qint16> samples(size_t(frames), 0);
    tap(Audio::Buffer{samples.data(), frames, Audio::Format{Audio::sampleRate, 1}});
    return true;
}

void FakeMic::changeConfiguration() {
    std::function<void()> changed;
    {
        std::lock_guard lock(state_->mutex);
        changed = state_->events.configurationChanged;
    }
    if (changed) changed();
}

void FakeMic::interrupt(const QString& reason) {
    std::function<void(const QString&)> interrupted;
    {
        std::lock_guard lock(state_->mutex);
        // Cleared before the callback, so a handler that asks isRunning() finds the engine already
        // down.
        state_->running = false;
        interrupted = state_->events.interrupted;
    }
    if (interrupted) interrupted(reason);
}

// ---------------------------------------------------------------- the recogniser

struct FakeRecognizer::State {
    mutable std::mutex mutex;
    bool available = true;
    bool onDevice = true;
    bool none = false;
    QStringList locales;
    int tasks = 0;
    // Atomic, because a task's cancel() counts without taking the mutex.
    std::atomic<int> cancels = 0;
    // Each request gets its own record, so late audio for an older request cannot change what is
    // read for the newest. Inside State the name hides the Audio namespace, which is why
    // FakeRequest writes ::Audio.
    struct Audio {
        std::mutex mutex;
        bool ended = false;
        qsizetype frames = 0;
    };
    // Null until the first request is made; audioEnded() and frames() then answer false and 0.
    std::shared_ptr<Audio> audio;
    Speech::Handler handler;
    // Shared with the newest task. A new recognition brings a new flag, so cancelling an older
    // task does not silence the newest.
    std::shared_ptr<std::atomic<bool>> cancelled;
};

namespace {

class FakeRequest final : public Speech::Request {
public:
    explicit FakeRequest(std::function<void(qsizetype)> append, std::function<void()> end)
        : append_(std::move(append)), end_(std::move(end)) {}
    void append(const ::Audio::Buffer& buffer) override { append_(buffer.frames); }
    void endAudio() override { end_(); }

private:
    std::function<void(qsizetype)> append_;
    std::function<void()> end_;
};

class FakeTask final : public Speech::Task {
public:
    explicit FakeTask(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    void cancel() override { cancel_(); }

private:
    std::function<void()> cancel_;
};

// Availability and on-device support are fixed when it is made, so later setter calls reach just
// the recognisers made after them, unlike the microphone's settings.
class Recognizer final : public Speech::Recognizer {
public:
    Recognizer(bool available, bool onDevice, std::function<std::shared_ptr<Speech::Request>()> request,
               std::function<std::shared_ptr<Speech::Task>(Speech::Handler)> recognize)
        : available_(available), onDevice_(onDevice), request_(std::move(request)),
          recognize_(std::move(recognize)) {}
    bool isAvailable() const override { return available_; }
    bool supportsOnDeviceRecognition() const override { return onDevice_; }
    std::shared_ptr<Speech::Request> makeRequest() override { return request_(); }
    // The request is not looked at: results come from the test, and audio is tracked through the
    // request's own closures.
    std::shared_ptr<Speech::Task> recognize(std::shared_ptr<Speech::Request>,
                                            Speech::Handler handler) override {
        return recognize_(std::move(handler));
    }

private:
    bool available_, onDevice_;
    std::function<std::shared_ptr<Speech::Request>()> request_;
    std::function<std::shared_ptr<Speech::Task>(Speech::Handler)> recognize_;
};

} // namespace

FakeRecognizer::FakeRecognizer() : state_(std::make_shared<State>()) {}

FakeRecognizer::~FakeRecognizer() {
    if (installed_) Speech::setRecognizerFactoryForTesting(nullptr);
}

Speech::RecognizerFactory FakeRecognizer::factory() const {
    std::shared_ptr<State> state = state_;
    return [state](const QString& locale) -> std::unique_ptr<Speech::Recognizer> {
        std::lock_guard lock(state->mutex);
        // Recorded before the refusal below, so locales() also lists those that got no recogniser.
        state->locales << locale;
        if (state->none || locale != "en-US") return nullptr;
        // The closures take the mutex themselves. They are merely built while the factory holds it
        // and run later, so the two locks do not meet.
        auto makeRequest = [state]() -> std::shared_ptr<Speech::Request> {
            auto audio = std::make_shared<State::Audio>();
            {
                std::lock_guard lock(state->mutex);
                state->audio = audio;
            }
            return std::make_shared<FakeRequest>(
                [audio](qsizetype frames) {
                    std::lock_guard lock(audio->mutex);
                    // Audio after the end is dropped: 1024 frames, endAudio(), then 1024 more
                    // leave the count at 1024.
                    if (!audio->ended) audio->frames += frames;
                },
                [audio] {
                    std::lock_guard lock(audio->mutex);
                    audio->ended = true;
                });
        };
        auto recognize = [state](Speech::Handler handler) -> std::shared_ptr<Speech::Task> {
            auto cancelled = std::make_shared<std::atomic<bool>>(false);
            {
                std::lock_guard lock(state->mutex);
                ++state->tasks;
                state->handler = std::move(handler);
                state->cancelled = cancelled;
            }
            return std::make_shared<FakeTask>([state, cancelled] {
                // exchange() returns the old value, so cancelling one task twice counts once, even
                // from two threads.
                if (!cancelled->exchange(true)) ++state->cancels;
            });
        };
        return std::make_unique<Recognizer>(state->available, state->onDevice, makeRequest, recognize);
    };
}

void FakeRecognizer::install() {
    Speech::setRecognizerFactoryForTesting(factory());
    installed_ = true;
}

void FakeRecognizer::setAvailable(bool available) {
    std::lock_guard lock(state_->mutex);
    state_->available = available;
}

void FakeRecognizer::setOnDevice(bool onDevice) {
    std::lock_guard lock(state_->mutex);
    state_->onDevice = onDevice;
}

void FakeRecognizer::setNone(bool none) {
    std::lock_guard lock(state_->mutex);
    state_->none = none;
}

QStringList FakeRecognizer::locales() const {
    std::lock_guard lock(state_->mutex);
    return state_->locales;
}

int FakeRecognizer::tasks() const {
    std::lock_guard lock(state_->mutex);
    return state_->tasks;
}

int FakeRecognizer::cancels() const {
    return state_->cancels;
}

bool FakeRecognizer::audioEnded() const {
    std::shared_ptr<State::Audio> audio;
    {
        std::lock_guard lock(state_->mutex);
        // The pointer is taken under the state's mutex and the record read under its own; the two
        // are not held together, so no lock order has to be kept.
        audio = state_->audio;
    }
    if (!audio) return false;
    std::lock_guard lock(audio->mutex);
    return audio->ended;
}

qsizetype FakeRecognizer::frames() const {
    std::shared_ptr<State::Audio> audio;
    {
        std::lock_guard lock(state_->mutex);
        audio = state_->audio;
    }
    if (!audio) return 0;
    std::lock_guard lock(audio->mutex);
    return audio->frames;
}

void FakeRecognizer::report(const std::optional<Speech::Result>& result,
                            const std::optional<QString>& error) {
    Speech::Handler handler;
    {
        std::lock_guard lock(state_->mutex);
        // Nothing is reported once the newest task is cancelled. The handler stays stored after a
        // final result or an error, so a test can send further reports to the same task.
        if (state_->cancelled && *state_->cancelled) return;
        handler = state_->handler;
    }
    if (handler) handler(result, error);
}

void FakeRecognizer::partial(const QString& text) {
    // The flag marks whether the result is final; final() passes true.
    report(Speech::Result{text, false}, std::nullopt);
}

void FakeRecognizer::final(const QString& text) {
    report(Speech::Result{text, true}, std::nullopt);
}

void FakeRecognizer::fail(const QString& error) {
    report(std::nullopt, error);
}
