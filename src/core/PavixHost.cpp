/*
 * Decides which Pavix build the app belongs to and finds that build's CLI. current() runs choose()
 * once and keeps the result, and watched(), linkCLI() and the data root follow from it. The CLI is
 * searched for in a fixed list of folders whose last entry is the link folder under the data root,
 * which linkCLI() fills. Lookups that find nothing return an empty optional.
 */
#include "core/PavixHost.h"

#include "core/KivHome.h"
#include "platform/Bundle.h"
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString bundledCLI(const QString& appPath) {
    return appPath + "/Contents/SharedSupport/bin/pavix";
}

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Production must stay first: choose() falls back to the first entry.
const QList<PavixHost>& PavixHost::all() {
    static const QList<PavixHost> hosts = {
        {"prod", "Production", "org.pavix.app", "Pavix", "pavix", "/tmp/pavix.sock", "pavix", "Pavix", {}},
        {"staging",
         "Staging",
         "org.pavix.staging",
         "PavixStaging",
         "pavix-staging",
         "/tmp/pavix.staging.sock",
         "pavixstaging",
         "PavixStaging",
         {}},
        {"dev",
         "Dev",
         "org.pavix.dev",
         "PavixDev",
         "pavix-dev",
         "/tmp/pavix.dev.sock",
         "pavixstaging",
         "PavixDev",
         {}},
    };
    return hosts;
}

std::optional<PavixHost> PavixHost::named(const QString& env) {
    for (const PavixHost& host : all())
        if (host.env == env) return host;
    return std::nullopt;
}

// Tries the named host, then the application this bundle is nested in, then the first known build.
// A name that is unknown or whose application is not installed is passed over silently.
PavixHost PavixHost::choose(const QStringList& arguments, const std::optional<QString>& kivHost,
                            const QString& bundlePath, const AppLookup& installed,
                            std::optional<QString>* hostToWrite) {
    std::optional<QString> name;
    // A trailing --host with no value falls back to kivHost. One with a value hides kivHost, even
    // if that value names no known build.
    const qsizetype flag = arguments.indexOf("--host");
    if (flag >= 0 && flag + 1 < arguments.size())
        name = arguments.at(flag + 1);
    else
        name = kivHost;
    if (name) {
        if (auto host = named(*name)) {
            if (auto app = installed(host->bundleID)) {
                host->appURL = *app;
                // Set just for a host found installed, so current() does not write an unusable
                // name to KIV_HOST.
                if (hostToWrite) *hostToWrite = *name;
                return *host;
            }
        }
    }
    const QFileInfo bundle(bundlePath);
    if (bundle.absoluteDir().dirName() == "Helpers") {
        // For /opt/Pavix.app/Contents/Helpers/Kiv.app this starts at Helpers, and the two steps up
        // pass Contents and reach /opt/Pavix.app.
        QDir outer = bundle.absoluteDir();
        outer.cdUp();
        outer.cdUp();
        if (auto enclosing = Bundle::open(outer.absolutePath())) {
            // Each host is a copy, so setting appURL leaves the shared list unchanged.
            for (PavixHost host : all()) {
                if (host.bundleID == enclosing->identifier()) {
                    host.appURL = enclosing->path();
                    return host;
                }
            }
        }
    }
    // This result has no appURL, so linkCLI() does nothing for it.
    return all().first();
}

const PavixHost& PavixHost::current() {
    // The command line is read through QCoreApplication, so the application object must exist
    // before the first call; whatever is chosen then lasts for the whole run.
    static const PavixHost host = [] {
        std::optional<QString> write;
        PavixHost chosen = choose(QCoreApplication::arguments(), Environment::get("KIV_HOST"),
                                  Bundle::main().path(), Workspace::applicationPath, &write);
        if (write) Environment::set("KIV_HOST", *write);
        return chosen;
    }();
    return host;
}

const QList<QPair<QString, QString>>& PavixHost::watched() {
    static const QList<QPair<QString, QString>> value = [] {
        QList<QPair<QString, QString>> list;
        const PavixHost& host = current();
        if (host.isEmbedded()) {
            list.append({host.env, host.cliName});
        } else {
            for (const PavixHost& build : all())
                list.append({build.env, build.cliName});
        }
        return list;
    }();
    return value;
}

QString PavixHost::linkDir() {
    return KivHome::root() + "/pavix";
}

QStringList PavixHost::cliDirs() {
    // The second folder is where Homebrew on Linux puts its tools, as /opt/homebrew/bin is elsewhere.
    return {"/usr/local/bin", "/home/linuxbrew/.linuxbrew/bin", linkDir()};
}

std::optional<QString> PavixHost::findIn(const QStringList& dirs, const QString& name) {
    // A slash would let the name reach outside the listed folders. Among the folders, the earliest
    // with an executable file of that name wins.
    if (name.isEmpty() || name.contains('/')) return std::nullopt;
    for (const QString& dir : dirs) {
        const QString path = dir + '/' + name;
        if (isExecutableFile(path)) return path;
    }
    return std::nullopt;
}

std::optional<QString> PavixHost::cliPath(const QString& name) {
    return findIn(cliDirs(), name);
}

std::optional<QString> PavixHost::cliPath() const {
    if (auto found = cliPath(cliName)) return found;
    // Just production may fall back to the CLI inside its installed application; other builds must
    // be found in the folders.
    if (env != "prod") return std::nullopt;
    if (auto app = Workspace::applicationPath(bundleID)) {
        const QString inside = bundledCLI(*app);
        if (isExecutableFile(inside)) return inside;
    }
    return std::nullopt;
}

std::optional<QString> PavixHost::linkSource(const QString& appPath,
                                             const std::optional<QString>& debugBinary) {
    // The bundled CLI wins; the debug binary is used when the bundle holds no executable one.
    const QString inside = bundledCLI(appPath);
    if (isExecutableFile(inside)) return inside;
    if (debugBinary && isExecutableFile(*debugBinary)) return *debugBinary;
    return std::nullopt;
}

void PavixHost::linkCLI() {
    const PavixHost& host = current();
    if (!host.appURL) return;
    const auto source = linkSource(*host.appURL, Environment::get("DEBUG_CLI_BINARY"));
    if (!source) return;
    // placeLink() replaces an outdated link but leaves a real file in its place, and the result is
    // not passed on.
    Scripts::placeLink(linkDir() + '/' + host.cliName, *source);
}
