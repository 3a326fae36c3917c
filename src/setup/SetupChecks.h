// The observable model behind the setup window: the checklist rows, whether a pass of checks runs and
// when one was published, the fixes rows offer (one at a time per fix), the texts shown while the app
// waits, the transcript model download, the MCP listing and the Claude Code sign-in watch.
#pragma once

#include "core/PavixHost.h"
#include "setup/ModelDownload.h"
#include "setup/Routing.h"
#include "setup/SetupRow.h"
#include "setup/SetupShell.h"
#include "setup/SetupSimulation.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class SetupChecks : public QObject {
    Q_OBJECT
public:
    // What the model needs of the rest of the app, wired by the app model.
    struct Services {
        // Stops a recorded warm agent (removes agent.json, asks Claude Code to stop it).
        std::function<void(const QString& id)> stopAgent;
        SetupShell shell = ShellRunner::run;
        std::function<PavixHost()> host = [] { return PavixHost::current(); };
        // The folder where Pavix keeps its transcript models and the wiki folder; empty: the real ones.
        QString models;
        QString wiki;
        SetupSimulation* simulation = nullptr; // nullptr: the process's
        QString root;                          // the data root; empty: the real one
    };

    explicit SetupChecks(Services services, QObject* parent = nullptr);
    ~SetupChecks() override;

    const SetupRows& rows() const { return rows_; }
    bool running() const { return running_; }
    const std::optional<QDateTime>& lastRun() const { return lastRun_; }
    const QSet<QString>& fixing() const { return fixing_; }
    const QMap<QString, QString>& waiting() const { return waiting_; }
    const std::optional<QList<Routing::Server>>& mcpServers() const { return mcpServers_; }
    bool mcpLoading() const { return mcpLoading_; }
    const std::optional<ModelDownload>& modelDownload() const { return modelDownload_; }
    bool modelDownloadUnsupported() const { return modelDownloadUnsupported_; }
    bool probing() const { return probing_; }
    const SetupSimulation& simulation() const { return *simulation_; }

    // Set by the setup window: brings it forward once the CLI fixes end.
    std::function<void()> bringToFront;

    // Starts a pass of checks. Asked while one runs, one more pass follows it, so what a fix did is
    // never left behind rows that were checked before it.
    void run();
    // Required rows that are missing.
    int missingRequired() const;
    // Performs the row's fix (or, with `alt`, its second action) when it is one the model runs.
    void fix(const SetupRow& row, bool alt);
    // Makes the folder the agent's project folder, restarts the parked agent and checks again.
    void setProject(const QString& folder);
    // Two canned rows for the screenshot mode: "done", "waiting" or "todo".
    void sample(const QString& state);
    // Shows these rows until the next pass is published (a pass's other effects do not happen).
    void setRows(const SetupRows& rows);

    // The simulation's ticks: marks steps done and checks again 0.4 s later.
    void simulateDone(const QStringList& ids);
    void simulateProject(const QString& folder);

    // Lists the MCP servers of the project folder and fills the research routing from them.
    void loadMCP(bool force);
    // The sign-in watch's tick: probes Claude Code's sign-in while its row is missing.
    void watchClaude();
    // Starts the transcript model download.
    void startModelDownload();

    // Whether the user ever finished setup ("setupCompleted" is true in config.json).
    static bool completed();
    // The Done action's work: records setup as completed and, unless simulating, runs the learn script
    // in the background.
    void markCompleted();

    // One fix's work, off the main thread; an error text for the row, or none.
    static std::optional<QString> runFix(const QString& id, const Services& services, const QString& root);

    static const SetupRows& skeleton();

signals:
    void rowsChanged();
    void runningChanged();
    void lastRunChanged();
    void waitingChanged();
    void mcpServersChanged();
    void mcpLoadingChanged();
    void modelDownloadChanged();

private:
    void publish(const SetupRows& rows);
    void downloadModelIfNeeded();
    void setRunning(bool running);
    void setLastRun(const QDateTime& when);
    void setWaiting(const QString& id, const std::optional<QString>& text);
    void setMcpServers(const std::optional<QList<Routing::Server>>& servers);
    void setMcpLoading(bool loading);
    void setModelDownload(const std::optional<ModelDownload>& download);
    void setRowChecking(const QString& id, const std::optional<QString>& detail = std::nullopt);
    void downloadProgressed(const ModelDownload::Line& line);
    void downloadEnded(const ModelDownload::Ending& ending);
    QString wiki() const;
    QString root() const;

    Services services_;
    SetupSimulation* simulation_;
    SetupRows rows_;
    bool running_ = false;
    bool runAgain_ = false;
    QSet<QString> fixedDuringPass_; // rows whose fix ended while the pass in flight was checking
    std::optional<QDateTime> lastRun_;
    QSet<QString> fixing_;
    QMap<QString, QString> waiting_;
    std::optional<QList<Routing::Server>> mcpServers_;
    bool mcpLoading_ = false;
    std::optional<ModelDownload> modelDownload_;
    bool modelDownloadUnsupported_ = false;
    bool probing_ = false;
    // Bumped when the project folder changes; a listing of an older folder is dropped.
    std::shared_ptr<std::atomic<int>> project_ = std::make_shared<std::atomic<int>>(0);
};
