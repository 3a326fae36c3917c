/*
 * Captures the microphone from a PulseAudio server and reports trouble and changes through events.
 * A context on a threaded mainloop looks up the default source and watches for changes, while the
 * samples come over a separate blocking stream, whose reader thread hands each full buffer to the
 * tap. The loop's lock guards the context and ready_, and the loop's callbacks run with it held.
 * inputFormat connects again when needed; start does not consult the context and reads the buffer
 * size from the tap once, so the tap belongs in place before it.
 */
#include "platform/PulseInput.h"

#include "platform/Dispatch.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <pulse/simple.h>
#include <vector>

namespace {

// What one server query collects; its callbacks run on the loop's thread.
struct Query {
    pa_threaded_mainloop* loop = nullptr;
    QByteArray name;
    bool found = false;
};

// Lives on the waiter's stack, so the timer that points to it has to be disarmed before the waiter
// returns.
struct Deadline {
    pa_threaded_mainloop* loop;
    bool passed = false;
};

// A time event on the loop that marks the deadline passed and wakes whoever waits. Loop lock held.
pa_time_event* arm(pa_context* context, Deadline* deadline, double seconds) {
    // The event takes an absolute time in microseconds: a limit of 2.0 seconds is now plus
    // 2000000.
    return pa_context_rttime_new(
        context, pa_rtclock_now() + pa_usec_t(seconds * PA_USEC_PER_SEC),
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
            auto* d = static_cast<Deadline*>(data);
            d->passed = true;
            pa_threaded_mainloop_signal(d->loop, 0);
        },
        deadline);
}

// Needs the loop's lock as well. A null event means that no timer was set.
void disarm(pa_threaded_mainloop* loop, pa_time_event* event) {
    if (event) pa_threaded_mainloop_get_api(loop)->time_free(event);
}

} // namespace

PulseInput::PulseInput(std::optional<QString> server, Events events) : events_(std::move(events)) {
    // An empty name counts as none, which leaves the choice of server to the client library.
    if (server && !server->isEmpty()) server_ = server->toUtf8();
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return;
    pa_threaded_mainloop_set_name(loop_, "pulse-input");
    if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
        return;
    }
    // The result can be ignored, because inputFormat tries again. Construction may wait here for
    // up to connectLimit.
    connect();
}

PulseInput::~PulseInput() {
    // The reader goes first, since it uses the tap and the events. Later the lock has to be
    // released before the loop is stopped, because stopping waits for the loop's thread, which may
    // need that lock.
    stop();
    if (!loop_) return;
    pa_threaded_mainloop_lock(loop_);
    disconnect();
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
}

const char* PulseInput::serverName() const {
    return server_ ? server_->constData() : nullptr;
}

// Loop lock held.
void PulseInput::disconnect() {
    ready_ = false;
    if (!context_) return;
    // Cleared before disconnecting, so that our own teardown does not come back through
    // contextChanged.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
}

bool PulseInput::connect() {
    if (!loop_) return false;
    pa_threaded_mainloop_lock(loop_);
    if (context_ && ready_ && pa_context_get_state(context_) == PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(loop_);
        return true;
    }
    // A context that failed or was closed cannot be connected again, so a new one replaces it.
    disconnect();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Pavix Kiv");
    bool ok = context_ != nullptr;
    if (ok) {
        pa_context_set_state_callback(
            context_, [](pa_context*, void* self) { static_cast<PulseInput*>(self)->contextChanged(); },
            this);
        pa_context_set_subscribe_callback(
            context_,
            [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* self) {
                static_cast<PulseInput*>(self)->sourcesChanged(unsigned(type));
            },
            this);
        // Success here only means that the attempt has begun; the loop below waits for its
        // outcome. The flag keeps the library from starting a server when none is running.
        ok = pa_context_connect(context_, serverName(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }
    if (ok) {
        Deadline deadline{loop_};
        pa_time_event* timer = arm(context_, &deadline, connectLimit);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(state) || deadline.passed) {
                ok = false;
                break;
            }
            // Waiting releases the lock, so callbacks can run. A wake does not tell its cause,
            // hence state and deadline are both looked at again each time round.
            pa_threaded_mainloop_wait(loop_);
        }
        disarm(loop_, timer);
    }
    if (ok) {
        const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
        if (pa_operation* op = pa_context_subscribe(context_, mask, nullptr, nullptr)) pa_operation_unref(op);
        // Set only after the connection stands: contextChanged then reports the loss of a working
        // server, not a failed attempt to connect.
        ready_ = true;
    } else {
        disconnect();
    }
    pa_threaded_mainloop_unlock(loop_);
    return ok;
}

// Loop thread, lock held.
void PulseInput::contextChanged() {
    // Wakes connect, which waits for exactly this change of state.
    pa_threaded_mainloop_signal(loop_, 0);
    if (!ready_ || PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return;
    ready_ = false; // the server went away: the next look connects again
    if (events_.configurationChanged) events_.configurationChanged();
}

// Loop thread, lock held. A source added or removed, or the server's defaults changed; a source's own
// state (running, idle, its volume) is no change of configuration.
void PulseInput::sourcesChanged(unsigned type) {
    // One number packs both parts: 0x21 splits into 0x01, a source, and 0x20, removed.
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const bool source = facility == PA_SUBSCRIPTION_EVENT_SOURCE &&
                        (kind == PA_SUBSCRIPTION_EVENT_NEW || kind == PA_SUBSCRIPTION_EVENT_REMOVE);
    if ((source || facility == PA_SUBSCRIPTION_EVENT_SERVER) && events_.configurationChanged)
        events_.configurationChanged();
}

// Needs a loop, which inputFormat ensures by calling connect first. The server is asked for the
// name of its default source, then whether a source of that name exists.
bool PulseInput::defaultSourceExists() {
    pa_threaded_mainloop_lock(loop_);
    Query query{loop_, {}, false};
    // Both lookups share this deadline, so the second one gets only the time the first has left.
    Deadline deadline{loop_};
    pa_time_event* timer = context_ ? arm(context_, &deadline, connectLimit) : nullptr;
    auto await = [&](pa_operation* op) {
        if (!op) return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !deadline.passed)
            pa_threaded_mainloop_wait(loop_);
        pa_operation_unref(op);
    };
    if (context_ && ready_) {
        await(pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* q = static_cast<Query*>(data);
                if (info && info->default_source_name) q->name = info->default_source_name;
                pa_threaded_mainloop_signal(q->loop, 0);
            },
            &query));
    }
    if (!query.name.isEmpty() && context_ && ready_ && !deadline.passed) {
        await(pa_context_get_source_info_by_name(
            context_, query.name.constData(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* q = static_cast<Query*>(data);
                // The callback also runs to mark the end of the list or an error, with eol not
                // zero; neither of these counts as a source.
                if (eol == 0 && info) q->found = true;
                pa_threaded_mainloop_signal(q->loop, 0);
            },
            &query));
    }
    disarm(loop_, timer);
    pa_threaded_mainloop_unlock(loop_);
    return query.found;
}

Audio::Format PulseInput::inputFormat() {
    // The format is fixed, whatever the source's own rate, because the stream asks the server for
    // it. The empty format below stands for no input.
    if (connect() && defaultSourceExists()) return {Audio::sampleRate, 1};
    return {};
}

void PulseInput::installTap(qsizetype frames, Audio::Tap tap) {
    tap_.install(frames, std::move(tap));
}

void PulseInput::removeTap() {
    tap_.remove();
}

std::optional<QString> PulseInput::start() {
    if (running_) return std::nullopt;
    // A reader that failed has ended but is still joinable, and assigning a new thread over it
    // would terminate the program.
    stop(); // what is left of a capture that broke
    // Samples are two bytes each, so 1024 frames mean fragments and reads of 2048 bytes.
    const qsizetype frames = tap_.frames();
    const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(Audio::sampleRate), 1};
    // Small fragments, so each buffer reaches the recogniser as soon as it is full.
    const pa_buffer_attr attr{uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(frames * 2)};
    int error = 0;
    stream_ = pa_simple_new(serverName(), "Pavix Kiv", PA_STREAM_RECORD, nullptr, "Private question", &spec,
                            nullptr, &attr, &error);
    if (!stream_) return QString::fromUtf8(pa_strerror(error));
    // A previous stop leaves this true, so it has to be reset before the reader starts or the loop
    // would end at once.
    stopping_ = false;
    running_ = true;
    reader_ = std::thread([this, frames] {
        Dispatch::nameCurrentThread("mic-capture");
        std::vector<qint16> buffer(static_cast<size_t>(frames), 0);
        while (!stopping_) {
            int readError = 0;
            if (pa_simple_read(stream_, buffer.data(), buffer.size() * 2, &readError) < 0) {
                // Cleared before the event, so its receiver already sees the capture as not
                // running. The event comes on the reader's own thread and must not call stop or
                // start directly, since both would join that thread.
                running_ = false;
                if (!stopping_ && events_.interrupted)
                    events_.interrupted(QString::fromUtf8(pa_strerror(readError)));
                return;
            }
            tap_.deliver(Audio::Buffer{buffer.data(), frames, Audio::Format{Audio::sampleRate, 1}});
        }
    });
    return std::nullopt;
}

void PulseInput::stop() {
    stopping_ = true;
    // The stream may be freed only after the reader has left it. The join lasts until the read in
    // progress returns.
    if (reader_.joinable()) reader_.join();
    running_ = false;
    if (stream_) pa_simple_free(stream_);
    stream_ = nullptr;
}
