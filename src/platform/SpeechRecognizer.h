// On-device speech recognition of microphone buffers: a request that takes audio from any thread and
// ends, a task that reports growing partial texts and one final text (or an error) on the recogniser's
// own thread. The system's recogniser is pocketsphinx with its US English model; tests install fakes.
#pragma once

#include "platform/AudioInput.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace Speech {

struct Result {
    QString text;
    bool isFinal = false;
    bool operator==(const Result&) const = default;
};

// The audio of one recognition. Buffers may be appended from any thread until the audio ends.
class Request {
public:
    virtual ~Request() = default;
    virtual void append(const Audio::Buffer& buffer) = 0;
    virtual void endAudio() = 0;
};

class Task {
public:
    virtual ~Task() = default;
    // No result or error is reported once this returns.
    virtual void cancel() = 0;
};

// Called on the recogniser's own thread with a result, an error's description, or (rarely) both.
using Handler = std::function<void(const std::optional<Result>& result, const std::optional<QString>& error)>;

class Recognizer {
public:
    virtual ~Recognizer() = default;
    virtual bool isAvailable() const = 0;
    virtual bool supportsOnDeviceRecognition() const = 0;
    // A request that reports partial results and never leaves the device.
    virtual std::shared_ptr<Request> makeRequest() = 0;
    virtual std::shared_ptr<Task> recognize(std::shared_ptr<Request> request, Handler handler) = 0;
};

using RecognizerFactory = std::function<std::unique_ptr<Recognizer>(const QString& locale)>;

// The recogniser for a locale ("en-US"); nothing when the system has none for it.
std::unique_ptr<Recognizer> makeRecognizer(const QString& locale);
// Installs `factory` for every later makeRecognizer (an empty one goes back to the system's).
void setRecognizerFactoryForTesting(RecognizerFactory factory);

} // namespace Speech
