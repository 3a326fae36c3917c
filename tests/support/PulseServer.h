// A private PulseAudio server for the tests of the real audio path: its own runtime folder, a null sink
// whose monitor is the default source (what is played into the sink is what the microphone hears), and
// PULSE_SERVER pointing the code under test at it. It dies with the test process.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PulseServer {
public:
    PulseServer();
    ~PulseServer(); // stops the server and points PULSE_SERVER back where it was
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server (again, on the same socket, after stop); on failure gives why in `problem`.
    bool start(QString* problem);
    void stop();
    bool running() const { return server_.state() != QProcess::NotRunning; }
    QString address() const; // "unix:…/native"

    // Runs a PulseAudio tool (pactl, paplay) against this server; true when it exited 0.
    bool tool(const QString& program, const QStringList& arguments, QByteArray* out = nullptr,
              int timeoutMs = 20000) const;
    // Plays a WAV file into the null sink, as if it were spoken into the microphone.
    bool play(const QString& wav) const { return tool("paplay", {wav}); }

private:
    QTemporaryDir dir_;
    QProcess server_;
    QString previous_;
};

// Writes `text` spoken by espeak-ng's clearest synthetic voice to `path`; false when it could not.
bool speak(const QString& text, const QString& path);
