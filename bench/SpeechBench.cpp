// On-device recognition of a private question: the recogniser's real-time factor (CPU time over audio
// time) on a 10 s espeak-ng utterance, and the delay from the audio to the partial text that covers it,
// with the audio fed at the pace of a live microphone. Goals: RTF ≤ 0.3, partial within 250 ms.
#include "Pairs.h"
#include "platform/PocketSphinx.h"
#include "platform/WavFile.h"
#include "platform/WavInput.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace {

using Steady = std::chrono::steady_clock;

const QString utterance = "we should check the release date for the new pricing before the meeting on "
                          "thursday and ask the finance team whether the budget for the next quarter still "
                          "includes the marketing campaign";

// The utterance as 16 kHz mono, made once.
const std::vector<qint16>& speech() {
    static const std::vector<qint16> samples = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath("utterance.wav");
        QProcess espeak;
        espeak.start("espeak-ng", {"-v", "en-us+m1", "-s", "165", "-w", path, utterance});
        espeak.waitForFinished(30000);
        const std::optional<WavFile> file = WavFile::read(path);
        if (!file) return std::vector<qint16>();
        return Audio::toMono16k(file->samples.data(), file->frames(), file->format);
    }();
    return samples;
}

double seconds(const std::vector<qint16>& samples) {
    return double(samples.size()) / Audio::sampleRate;
}

double processCPU() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Collects a task's reports with the moment each arrived.
struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<Steady::time_point, Speech::Result>> results;
    bool failed = false;

    Speech::Handler handler() {
        return [this](const std::optional<Speech::Result>& result, const std::optional<QString>& error) {
            std::lock_guard lock(mutex);
            if (result) results.emplace_back(Steady::now(), *result);
            if (error) failed = true;
            changed.notify_all();
        };
    }
    bool waitForFinal() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(120), [this] {
            return failed || (!results.empty() && results.back().second.isFinal);
        });
    }
};

// One recognition of samples handed over at once; the decoder is loaded before.
void recogniseAtOnce(Speech::Recognizer& recognizer, const std::vector<qint16>& samples) {
    auto request = recognizer.makeRequest();
    Reports reports;
    auto task = recognizer.recognize(request, reports.handler());
    for (size_t at = 0; at < samples.size(); at += Audio::tapFrames) {
        const qsizetype frames = qsizetype(std::min<size_t>(Audio::tapFrames, samples.size() - at));
        request->append(Audio::Buffer{samples.data() + at, frames, Audio::Format{Audio::sampleRate, 1}});
    }
    request->endAudio();
    reports.waitForFinal();
}

// The recogniser with its model loaded, so no run counts the load; none without speech to run on.
std::unique_ptr<Speech::Recognizer> loadedRecognizer(benchmark::State& state,
                                                     const std::vector<qint16>& samples) {
    if (samples.empty()) {
        state.SkipWithError("espeak-ng made no speech");
        return nullptr;
    }
    auto recognizer = PocketSphinx::recognizer();
    recogniseAtOnce(*recognizer, std::vector<qint16>(samples.begin(), samples.begin() + 1600));
    return recognizer;
}

void RealTimeFactor(benchmark::State& state) {
    const std::vector<qint16>& samples = speech();
    auto recognizer = loadedRecognizer(state, samples);
    if (!recognizer) return;
    double cpu = 0;
    for (auto _ : state) {
        const double before = processCPU();
        recogniseAtOnce(*recognizer, samples);
        cpu += processCPU() - before;
    }
    state.counters["audio_s"] = seconds(samples);
    state.counters["rtf"] = cpu / double(state.iterations()) / seconds(samples);
}
BENCHMARK(RealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Fed at the pace of a live microphone, the decoder keeps up, so each partial text covers the audio up to
// the newest buffer handed over before it. The delay counts from the first sample of that buffer: the
// buffer's own 64 ms of audio, then the decoding.
void PartialLatency(benchmark::State& state) {
    const std::vector<qint16>& samples = speech();
    auto recognizer = loadedRecognizer(state, samples);
    if (!recognizer) return;
    WavFile file;
    file.format = {Audio::sampleRate, 1};
    file.samples = samples;
    const auto bufferTime = std::chrono::duration_cast<Steady::duration>(
        std::chrono::duration<double>(double(Audio::tapFrames) / Audio::sampleRate));
    std::vector<double> delays;
    int partials = 0;
    for (auto _ : state) {
        auto request = recognizer->makeRequest();
        Reports reports;
        auto task = recognizer->recognize(request, reports.handler());
        WavInput microphone(file, {}, true);
        std::mutex mutex;
        std::vector<Steady::time_point> handed; // when each buffer's first sample was spoken
        microphone.installTap(Audio::tapFrames, [&](const Audio::Buffer& buffer) {
            {
                std::lock_guard lock(mutex);
                handed.push_back(Steady::now() - bufferTime);
            }
            request->append(buffer);
        });
        microphone.start();
        const size_t buffers = samples.size() / size_t(Audio::tapFrames) + 8;
        while (true) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard lock(mutex);
            if (handed.size() >= buffers) break;
        }
        microphone.stop();
        request->endAudio();
        reports.waitForFinal();
        std::lock_guard lock(reports.mutex);
        for (const auto& [at, result] : reports.results) {
            if (result.isFinal) continue;
            ++partials;
            const auto newest = std::upper_bound(handed.begin(), handed.end(), at - bufferTime);
            if (newest == handed.begin()) continue;
            delays.push_back(std::chrono::duration<double, std::milli>(at - *(newest - 1)).count());
        }
    }
    state.counters["partials"] = double(partials) / double(state.iterations());
    state.counters["median_ms"] = Pairs::percentile(delays, 0.5);
    state.counters["p90_ms"] = Pairs::percentile(delays, 0.9);
    state.counters["max_ms"] = Pairs::percentile(delays, 1.0);
}
BENCHMARK(PartialLatency)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
