/*
 * Builds and recognises links of a private scheme, and answers them by starting a desktop's
 * settings program. open tries the known programs in a fixed order, looks each up on PATH itself,
 * since DisclaimedProcess never does, and starts the first one found. It reads only the link's
 * path; testing the scheme is left to isSettingsLink.
 */
#include "platform/SystemSettings.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Spawn.h"

#include <QFileInfo>
#include <QStringList>

namespace SystemSettings {

namespace {

const Log settingsLog("workspace");

struct Program {
    const char* name;
    QStringList microphone; // arguments that open its microphone page, when it has one
};

// The first PATH directory holding an executable regular file of this name wins; empty entries are
// skipped.
std::optional<QString> find(const QString& name) {
    for (const QString& dir : Environment::value("PATH").split(':', Qt::SkipEmptyParts)) {
        const QFileInfo candidate(dir + '/' + name);
        if (candidate.isFile() && candidate.isExecutable()) return candidate.filePath();
    }
    return std::nullopt;
}

} // namespace

QUrl privacyLink(const QString& pane) {
    QUrl url;
    url.setScheme(QLatin1String(scheme));
    url.setPath("privacy/" + pane);
    return url;
}

bool isSettingsLink(const QUrl& url) {
    return url.scheme() == QLatin1String(scheme);
}

bool open(const QUrl& url) {
    static const Program programs[] = {
        {"gnome-control-center", {"microphone"}},
        {"systemsettings", {}},
        {"xfce4-settings-manager", {}},
        {"cinnamon-settings", {}},
        {"mate-control-center", {}},
        {"lxqt-config", {}},
    };
    // privacyLink("Microphone") has the path "privacy/Microphone", which matches;
    // "privacy/SpeechRecognition" does not, and the program then starts without arguments.
    const bool microphone = url.path().endsWith(QLatin1String("/Microphone"));
    for (const Program& program : programs) {
        const auto path = find(QLatin1String(program.name));
        if (!path) continue;
        auto child = DisclaimedProcess::make();
        child->executable = *path;
        if (microphone) child->arguments = program.microphone;
        child->standardInput = StdStream::null();
        child->standardOutput = StdStream::null();
        child->standardError = StdStream::null();
        // A program that is found but fails to start ends the search; later ones are not tried.
        try {
            child->run();
            return true;
        } catch (const std::system_error& error) {
            settingsLog.error("could not start %{public}s: %{public}s", program.name, error.what());
            return false;
        }
    }
    settingsLog.error("no desktop settings program to open %{public}s", qPrintable(url.toString()));
    return false;
}

} // namespace SystemSettings
