/*
 * Plays each WAV file over a PulseAudio stream of its own. play only queues the path; playNow
 * reads the file, opens the stream and blocks the queue until the sound has ended, which keeps
 * sounds from overlapping.
 */
#include "platform/Sounds.h"

#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/WavFile.h"

#include <atomic>
#include <pulse/error.h>
#include <pulse/simple.h>

namespace Sounds {

namespace {

const Log& log() {
    static const Log instance("sounds");
    return instance;
}

void playNow(const QString& path) {
    const std::optional<WavFile> sound = WavFile::read(path);
    if (!sound || sound->samples.empty()) return;
    const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(sound->format.sampleRate),
                              uint8_t(sound->format.channels)};
    if (!pa_sample_spec_valid(&spec)) return;
    const std::optional<QString> server = Environment::get("PULSE_SERVER");
    const QByteArray name = server ? server->toUtf8() : QByteArray();
    int error = 0;
    pa_simple* stream = pa_simple_new(server ? name.constData() : nullptr, "Pavix Kiv", PA_STREAM_PLAYBACK,
                                      nullptr, "Sound", &spec, nullptr, nullptr, &error);
    if (!stream) {
        static std::atomic<bool> told = false;
        // exchange returns the previous value, so only the first failure gets logged.
        if (!told.exchange(true))
            log().info("no sound server, sounds stay silent: %{public}s", pa_strerror(error));
        return;
    }
    // The length is in bytes, two per sample. Draining waits until everything written has been
    // played; freeing the stream earlier would cut off the end.
    if (pa_simple_write(stream, sound->samples.data(), sound->samples.size() * 2, &error) >= 0)
        pa_simple_drain(stream, &error);
    pa_simple_free(stream);
}

} // namespace

void play(const QString& path) {
    static Dispatch::SerialQueue queue(QStringLiteral("org.pavix.kiv.sounds"));
    queue.async([path] { playNow(path); });
}

} // namespace Sounds
