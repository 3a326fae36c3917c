/*
 * Turns appended audio into partial and final texts with a pocketsphinx decoder on a background
 * thread. A request's audio is a shared buffer: append queues samples in it and the decoder's
 * thread takes them out in bounded steps. recognize wraps that buffer and the handler in a job,
 * queues it on the decoder kept for the model folder, and returns a task whose cancel marks both
 * the job and the audio. Jobs of one model run in turn, so a request that is neither ended nor
 * cancelled holds up those behind it.
 */
#include "platform/PocketSphinx.h"

#include "platform/Dispatch.h"

#include <QFileInfo>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <pocketsphinx.h>
#include <thread>
#include <vector>

namespace PocketSphinx {

namespace {

// The audio of one request, shared by the tap that appends it and the decoder that takes it.
struct Audio16k {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<qint16> pending;
    // No more samples will come, but those still pending are decoded before the final result;
    // cancelled drops them instead.
    bool ended = false;
    bool cancelled = false;
};

class SphinxRequest final : public Speech::Request {
public:
    std::shared_ptr<Audio16k> audio = std::make_shared<Audio16k>();

    void append(const Audio::Buffer& buffer) override {
        if (!buffer.samples || buffer.frames <= 0) return;
        const bool native = buffer.format == Audio::Format{Audio::sampleRate, 1};
        std::vector<qint16> converted;
        // Converted before the lock is taken, so the decoder's thread is not held up by it. The
        // vector has to live until the insert below, because from points into it.
        if (!native) converted = Audio::toMono16k(buffer.samples, buffer.frames, buffer.format);
        const qint16* from = native ? buffer.samples : converted.data();
        const size_t count = native ? size_t(buffer.frames) : converted.size();
        {
            std::lock_guard lock(audio->mutex);
            // Samples that arrive after the end or a cancel are dropped. Without this, audio could
            // follow the final result.
            if (audio->ended || audio->cancelled) return;
            audio->pending.insert(audio->pending.end(), from, from + count);
        }
        audio->wake.notify_all();
    }
    void endAudio() override {
        {
            std::lock_guard lock(audio->mutex);
            audio->ended = true;
        }
        audio->wake.notify_all();
    }
};

// The most audio decoded between two looks at the hypothesis: a quarter of a second.
constexpr size_t stepSamples = 4096;
// A full step of 4096 samples goes in as four of these.
constexpr size_t decodeSamples = 1024;

// One recognition as the decoder's thread runs it. The handler is called under `reporting`, which
// cancel takes too, so nothing is reported once cancel has returned.
struct Job {
    std::shared_ptr<Audio16k> audio;
    Speech::Handler handler;
    std::mutex reporting;
    // Silences the handler; the flag of the same name in the audio is what stops the decoding.
    bool cancelled = false;

    void report(const std::optional<Speech::Result>& result, const std::optional<QString>& error) {
        // The lock stays held while the handler runs, so a handler must not cancel its own task
        // directly: the mutex is not recursive. A cancel from another thread waits until the
        // handler has returned.
        std::lock_guard lock(reporting);
        if (!cancelled && handler) handler(result, error);
    }
    bool isCancelled() {
        std::lock_guard lock(reporting);
        return cancelled;
    }
};

class SphinxTask final : public Speech::Task {
public:
    explicit SphinxTask(std::shared_ptr<Job> job) : job_(std::move(job)) {}
    // Dropping the last reference to a task cancels it, so the caller has to keep the task until
    // the final result.
    ~SphinxTask() override { cancel(); }
    void cancel() override {
        {
            std::lock_guard lock(job_->reporting);
            job_->cancelled = true;
        }
        {
            // Changed under the audio's own mutex, so the wake below cannot fall between the
            // decoder's check of the flag and its going to sleep.
            std::lock_guard lock(job_->audio->mutex);
            job_->audio->cancelled = true;
        }
        job_->audio->wake.notify_all();
    }

private:
    std::shared_ptr<Job> job_;
};

// The decoder of one model and the thread that runs its jobs, one after the other. The decoder is
// loaded on the thread when the first job arrives and kept for the life of the process.
class Decoder {
public:
    explicit Decoder(QString model) : model_(std::move(model)) {
        thread_ = std::thread([this] {
            Dispatch::nameCurrentThread("speech-decoder");
            work();
        });
    }
    ~Decoder() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (const auto& job : jobs_)
                job->audio->cancelled = true;
        }
        wake_.notify_all();
        if (current_) {
            std::lock_guard lock(current_->audio->mutex);
            current_->audio->cancelled = true;
        }
        if (current_) current_->audio->wake.notify_all();
        thread_.join();
        if (decoder_) ps_free(decoder_);
    }

    void add(std::shared_ptr<Job> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_all();
    }

private:
    void work() {
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                // Jobs still queued at this point are dropped without a report.
                if (stopping_) return;
                job = jobs_.front();
                jobs_.pop_front();
                current_ = job;
            }
            // Runs without mutex_, so add can queue further jobs during a long recognition.
            run(*job);
            std::lock_guard lock(mutex_);
            current_.reset();
        }
    }

    // Runs on the decoder's thread. A failed load leaves decoder_ null, so the next job tries
    // again.
    bool load() {
        if (decoder_) return true;
        const QStringList settings = arguments(model_);
        std::vector<QByteArray> bytes;
        for (const QString& word : settings)
            bytes.push_back(word.toLocal8Bit());
        // These pointers borrow the storage of bytes, which therefore has to outlive the parse
        // call.
        std::vector<char*> argv;
        for (QByteArray& word : bytes)
            argv.push_back(word.data());
        // TRUE asks for strict parsing: an argument pocketsphinx does not know makes the load
        // fail.
        cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), int(argv.size()), argv.data(), TRUE);
        if (!config) return false;
        // The decoder takes a reference of its own to the configuration; ours goes now.
        decoder_ = ps_init(config);
        cmd_ln_free_r(config);
        return decoder_ != nullptr;
    }

    // Audio goes to the decoder in buffers of one size however it arrived, so the text depends on the
    // audio alone, not on how far behind the decoder was.
    bool decode(const std::vector<qint16>& samples) {
        for (size_t at = 0; at < samples.size(); at += decodeSamples) {
            const size_t count = std::min(decodeSamples, samples.size() - at);
            // The two FALSE flags mean that the search runs right away and that this is not the
            // whole utterance.
            if (ps_process_raw(decoder_, samples.data() + at, count, FALSE, FALSE) < 0) return false;
        }
        return true;
    }

    QString hypothesis() {
        qint32 score = 0;
        const char* text = ps_get_hyp(decoder_, &score);
        // There is no text while nothing has been recognised; that becomes an empty string.
        return text ? QString::fromUtf8(text) : QString();
    }

    void run(Job& job) {
        // A job cancelled while it was queued does not even cause the model to load.
        if (job.isCancelled()) return;
        if (!load()) {
            job.report(std::nullopt, QStringLiteral("the speech model could not be loaded"));
            return;
        }
        // From here on, each way out has to pass ps_end_utt, because the decoder is reused and
        // refuses to start an utterance while another is open.
        if (ps_start_utt(decoder_) < 0) {
            job.report(std::nullopt, QStringLiteral("the recogniser could not start"));
            return;
        }
        QString last;
        std::vector<qint16> chunk;
        for (;;) {
            bool ended = false;
            {
                std::unique_lock lock(job.audio->mutex);
                job.audio->wake.wait(lock, [&] {
                    // An end without pending samples wakes the thread too, so a request that got
                    // no audio still receives its final result.
                    return job.audio->cancelled || job.audio->ended || !job.audio->pending.empty();
                });
                if (job.audio->cancelled) break;
                // A bounded step, so a decoder that fell behind (while its model loaded) still reports
                // partial texts as it catches up.
                std::vector<qint16>& pending = job.audio->pending;
                // With 10000 samples pending and the request ended, the takes are 4096, 4096 and
                // 1808, and only the third one sets ended.
                const auto take = std::min(pending.size(), stepSamples);
                chunk.assign(pending.begin(), pending.begin() + std::ptrdiff_t(take));
                pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(take));
                ended = job.audio->ended && pending.empty();
            }
            // Decoding happens outside the audio's lock, so append does not wait for it.
            if (!decode(chunk)) {
                job.report(std::nullopt, QStringLiteral("the recogniser could not read the audio"));
                break;
            }
            chunk.clear();
            if (ended) {
                // The utterance is closed before the text is read, so the final hypothesis takes
                // in the last audio.
                ps_end_utt(decoder_);
                job.report(Speech::Result{hypothesis(), true}, std::nullopt);
                return;
            }
            const QString text = hypothesis();
            // Only a changed text is reported. As last starts empty, silence at the beginning
            // produces no partial results.
            if (text != last) {
                last = text;
                job.report(Speech::Result{text, false}, std::nullopt);
            }
        }
        // Reached after a cancel or a decoding error; it leaves the decoder ready for the next
        // job.
        ps_end_utt(decoder_);
    }

    QString model_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> jobs_;
    std::shared_ptr<Job> current_;
    bool stopping_ = false;
    ps_decoder_t* decoder_ = nullptr;
    std::thread thread_;
};

// The lock covers both lookup and creation, so two callers cannot start two decoders for one
// model. The reference stays good after it is released, because entries are not removed while the
// program runs.
Decoder& decoderFor(const QString& model) {
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<Decoder>> decoders;
    std::lock_guard lock(mutex);
    auto& decoder = decoders[model];
    if (!decoder) decoder = std::make_unique<Decoder>(model);
    return *decoder;
}

class SphinxRecognizer final : public Speech::Recognizer {
public:
    explicit SphinxRecognizer(QString model) : model_(std::move(model)) {}

    bool isAvailable() const override {
        // Checks only that these files can be read, not that the model loads; a load failure
        // reaches the handler later.
        for (const char* part : {"/en-us/mdef", "/en-us.lm.bin", "/cmudict-en-us.dict"})
            if (!QFileInfo(model_ + part).isReadable()) return false;
        return true;
    }
    bool supportsOnDeviceRecognition() const override { return true; }
    std::shared_ptr<Speech::Request> makeRequest() override { return std::make_shared<SphinxRequest>(); }
    std::shared_ptr<Speech::Task> recognize(std::shared_ptr<Speech::Request> request,
                                            Speech::Handler handler) override {
        auto* sphinx = dynamic_cast<SphinxRequest*>(request.get());
        auto job = std::make_shared<Job>();
        // A foreign request gets an empty buffer of its own, so the task's cancel still has a
        // mutex and a flag to work on.
        job->audio = sphinx ? sphinx->audio : std::make_shared<Audio16k>();
        job->handler = std::move(handler);
        auto task = std::make_shared<SphinxTask>(job);
        if (!sphinx) {
            // This error reaches the handler on the caller's thread, before recognize returns;
            // what the decoder reports comes on its own thread.
            job->report(std::nullopt, QStringLiteral("the request is not this recogniser's"));
            return task;
        }
        decoderFor(model_).add(job);
        return task;
    }

private:
    QString model_;
};

} // namespace

QString modelFolder() {
    return QStringLiteral("/usr/share/pocketsphinx/model/en-us");
}

QStringList arguments(const QString& model) {
    return {
        "-hmm",   model + "/en-us", "-lm", model + "/en-us.lm.bin", "-dict", model + "/cmudict-en-us.dict",
        "-logfn", "/dev/null"};
}

std::unique_ptr<Speech::Recognizer> recognizer(const QString& model) {
    return std::make_unique<SphinxRecognizer>(model);
}

} // namespace PocketSphinx
