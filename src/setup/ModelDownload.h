// The transcript model download: the Pavix CLI's "capture model download" run as a child process
// without a time limit, its JSON progress lines read as they come, and its end reported once both its
// outputs have been read to the end.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

struct ModelDownload {
    QString name = QStringLiteral("Parakeet");
    double progress = 0; // fraction done, 0 to 1
    bool running = false;
    std::optional<QString> failure;
    bool operator==(const ModelDownload&) const = default;

    // One line of the CLI's standard output.
    struct Line {
        enum class Kind { Ignored, Error, Progress };
        Kind kind = Kind::Ignored;
        QString error;
        std::optional<double> progress; // clamped to 0…1
        std::optional<QString> name;    // never empty
    };
    static Line parse(const QByteArray& line);
    // The whole percent shown for a fraction, 0 to 100.
    static int percent(double progress);

    struct Ending {
        int status = 0;
        QString message; // standard error and the last error line, trimmed, joined by a space
        bool progressSeen = false;
        // The CLI does not offer the download at all.
        bool unsupported() const;
    };
    // "Couldn't download NAME: " and the first 160 characters of the message.
    static QString failureText(const QString& name, const QString& message);

    // Reported on the download's own thread, in order: each progress line, then the end.
    struct Handlers {
        std::function<void(const Line& progress)> progress;
        std::function<void(const Ending& ending)> ended;
    };
    // Starts `cli` with `arguments`; throws std::system_error when it cannot be started.
    static void start(const QString& cli, const QStringList& arguments, Handlers handlers);

    inline static constexpr qsizetype errorKept = 64 * 1024;
};
