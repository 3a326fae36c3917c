// Follows the live transcript and shared-application events of each build's live call: one reader thread
// per call on the build's CLI stream, handing finished lines and shared applications to the main thread.
#pragma once

#include "core/SpokenLine.h"
#include "platform/Log.h"

#include <QString>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class SpeechFollower {
public:
    struct Services {
        double firstBackOff = 1.0;
        double maxBackOff = 15.0;
        // The longest stream line kept; a longer one (or a stream that never ends its line) is dropped.
        qsizetype lineLimit = 1024 * 1024;
        // How long a stopped stream's CLI may take to leave after its SIGTERM before it is killed.
        double exitGrace = 5.0;
    };

    SpeechFollower();
    explicit SpeechFollower(Services services);
    // Stops every follow and waits for their threads.
    ~SpeechFollower();
    SpeechFollower(const SpeechFollower&) = delete;
    SpeechFollower& operator=(const SpeechFollower&) = delete;

    // On the call watcher's queue: replaces build `env`'s follow (also for the same call id) with one of
    // `call` through the CLI at `cliPath`, or with none; then tells onCall on the main thread.
    void callChanged(const QString& env, const std::optional<QString>& call, const QString& cliPath);

    // Main thread, in the order the stream gave them; a line reaches onSpeech, then onLine.
    std::function<void(const QString& env, const QString& call, const QString& text)> onSpeech;
    std::function<void(const QString& call, const SpokenLine& line)> onLine;
    std::function<void(const QString& call, const SharedApp& app)> onApp;
    std::function<void(const QString& env, const std::optional<QString>& call)> onCall;

    // The delay after `current`: doubled, at most `limit`.
    static double nextBackOff(double current, double limit);
    // "speech-" and the call id's first 8 characters.
    static QString threadName(const QString& call);

private:
    class Follow;

    void retire(std::shared_ptr<Follow> follow);

    Services services_;
    Log log_{"speech-follower"};
    std::mutex lock_;
    std::map<QString, std::shared_ptr<Follow>> follows_;
    // Stopped follows whose threads may still be winding down; joined once they are done.
    std::list<std::shared_ptr<Follow>> retired_;
    // Blocks queued for the main thread hold this weakly, so nothing reaches a follower that is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
