// A microphone and a speech recogniser for tests: engines and recognitions driven by hand from the test,
// counting what the code under test asked of them. install() makes them the system's for the code that
// builds its own (the app model's private question).
#pragma once

#include "platform/AudioInput.h"
#include "platform/SpeechRecognizer.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

class FakeMic {
public:
    FakeMic();
    ~FakeMic(); // uninstalls itself when installed

    Audio::EngineFactory factory() const;
    void install();

    // What the next engines report and do.
    void setNoInput(bool none);
    void setStartError(const std::optional<QString>& error);

    int opened() const; // engines made
    int starts() const;
    int stops() const;
    bool running() const;
    // Hands one buffer of `frames` frames to the running engine's tap; false when nothing taps.
    bool feed(qsizetype frames = Audio::tapFrames);
    // The newest engine reports a configuration change, or that its capture broke.
    void changeConfiguration();
    void interrupt(const QString& reason);

private:
    struct State;
    std::shared_ptr<State> state_;
    bool installed_ = false;
};

class FakeRecognizer {
public:
    FakeRecognizer();
    ~FakeRecognizer();

    Speech::RecognizerFactory factory() const;
    void install();

    // What the next recognisers report; a locale other than "en-US" gets none unless allowed.
    void setAvailable(bool available);
    void setOnDevice(bool onDevice);
    void setNone(bool none);

    QStringList locales() const; // asked for, in order
    int tasks() const;
    int cancels() const;
    bool audioEnded() const;  // of the newest request
    qsizetype frames() const; // appended to the newest request

    // Reports on the newest task, on the calling thread, as the recogniser's own thread would.
    void partial(const QString& text);
    void final(const QString& text);
    void fail(const QString& error);

private:
    void report(const std::optional<Speech::Result>& result, const std::optional<QString>& error);

    struct State;
    std::shared_ptr<State> state_;
    bool installed_ = false;
};
