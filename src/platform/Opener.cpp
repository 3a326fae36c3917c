#include "platform/Opener.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/Spawn.h"
#include "platform/SystemSettings.h"

#include <QFileInfo>
#include <atomic>

namespace {

const Log workspaceLog("workspace");

std::optional<QString> findXdgOpen() {
    QStringList dirs{QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin")};
    dirs << Environment::value("PATH").split(':', Qt::SkipEmptyParts);
    for (const QString& dir : dirs) {
        const QFileInfo candidate(dir + "/xdg-open");
        if (candidate.isFile() && candidate.isExecutable()) return candidate.filePath();
    }
    return std::nullopt;
}

// What xdg-open is given: a local path for files, else the encoded URL.
QString target(const QUrl& url) {
    return url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
}

// The desktop's handler through xdg-open, never waited for: its verdict arrives when it ends (3 means no
// desktop or browser could open the URL) and is logged then.
class DesktopOpener final : public Opener {
public:
    bool open(const QUrl& url) override {
        if (SystemSettings::isSettingsLink(url)) return SystemSettings::open(url);
        const QString text = target(url);
        // xdg-open reads a leading "-" as one of its options, so such a text would not be opened as given.
        if (text.isEmpty() || text.startsWith('-')) {
            workspaceLog.error("not opening %s: not a URL or path", qPrintable(text));
            return false;
        }
        const std::optional<QString> xdgOpen = findXdgOpen();
        if (!xdgOpen) {
            workspaceLog.error("cannot open %s: xdg-open not found", qPrintable(text));
            return false;
        }
        auto child = DisclaimedProcess::make();
        child->executable = *xdgOpen;
        child->arguments = {text};
        child->standardInput = StdStream::null();
        child->terminationHandler = [text](DisclaimedProcess& ended) {
            if (const int status = ended.terminationStatus())
                workspaceLog.error("xdg-open ended with %{public}d for %s", status, qPrintable(text));
        };
        try {
            child->run();
        } catch (const std::system_error& e) {
            workspaceLog.error("cannot open %s: %{public}s", qPrintable(text), e.what());
            return false;
        }
        return true;
    }
};

std::atomic<Opener*> replacement{nullptr};

} // namespace

Opener& Opener::shared() {
    static DesktopOpener real;
    Opener* r = replacement.load();
    return r ? *r : real;
}

void Opener::setShared(Opener* opener) {
    replacement = opener;
}
