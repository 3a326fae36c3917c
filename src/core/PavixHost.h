// The three Pavix builds (production, staging, development), which one the companion serves, where each
// build's CLI is, and the link under the data root to the CLI inside the current build's application.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct PavixHost {
    QString env;
    QString label;
    QString bundleID;
    QString processName;
    QString cliName;
    QString socket;
    QString scheme;
    QString supportFolder;
    std::optional<QString> appURL;

    bool isEmbedded() const { return appURL.has_value(); }
    // This build's CLI: the search folders, and for production the CLI inside its installed application.
    std::optional<QString> cliPath() const;
    bool operator==(const PavixHost&) const = default;

    static const QList<PavixHost>& all();
    static std::optional<PavixHost> named(const QString& env);
    static const PavixHost& current();
    // Build name and CLI name of each build the companion watches, in order: only the current build when
    // its application is known, else production, staging and development.
    static const QList<QPair<QString, QString>>& watched();
    static QString linkDir();
    static QStringList cliDirs();
    static std::optional<QString> cliPath(const QString& named);
    static void linkCLI();

    // The choice behind current(): the named build when installed (then `hostToWrite` is set to write into
    // KIV_HOST), else the application this bundle is nested in, else production.
    using AppLookup = std::function<std::optional<QString>(const QString& bundleID)>;
    static PavixHost choose(const QStringList& arguments, const std::optional<QString>& kivHost,
                            const QString& bundlePath, const AppLookup& installed,
                            std::optional<QString>* hostToWrite = nullptr);
    // The first executable named `name` in `dirs`.
    static std::optional<QString> findIn(const QStringList& dirs, const QString& name);
    // The source of the CLI link for a build's application (or DEBUG_CLI_BINARY when it carries none).
    static std::optional<QString> linkSource(const QString& appPath,
                                             const std::optional<QString>& debugBinary);
};

// The path of the CLI inside a Pavix application bundle; every build names it "pavix".
QString bundledCLI(const QString& appPath);
bool isExecutableFile(const QString& path);
