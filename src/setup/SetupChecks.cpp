/*
 * Runs passes of setup checks in the background and keeps the rows, waiting texts and flags that
 * the setup window shows. run() hands a probe to a worker, and publish() merges its rows with what
 * fixes and the model download did meanwhile. A fix, a new project folder and the end of a
 * download finish by asking for another pass, so a row gets its final state from a check and not
 * from the action itself. Background work uses copies of what it needs and hands its result back
 * to the main thread, where the model changes. The setters compare before they store, so a signal
 * means that a value really changed.
 */
#include "setup/SetupChecks.h"

#include "core/ClaudeCommands.h"
#include "core/ClaudeTrust.h"
#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "core/PavixCLI.h"
#include "core/PavixCommands.h"
#include "core/ShellPath.h"
#include "platform/Dispatch.h"
#include "setup/ClaudeInstall.h"
#include "setup/SetupCommands.h"
#include "setup/SetupProbe.h"
#include "setup/VoicePermission.h"
#include "setup/WarmAgentRestart.h"

#include <QFileInfo>
#include <QPointer>

using State = SetupRow::State;
using Fix = SetupRow::Fix;

namespace {

constexpr double simulatedTick = 0.4;
// The permission request can stay blocked until the user answers Pavix's alert, so it gets far
// more time than the learn script.
constexpr double authLimit = 180;
constexpr double learnLimit = 20;

const QString authWaiting = QString::fromUtf8("Waiting for you to click Allow in Pavix's alert\xe2\x80\xa6");
const QString installWaiting =
    QString::fromUtf8("Installing, then waiting for you to click Allow in Pavix's alert\xe2\x80\xa6");

// Work that runs off the main thread and hands its result back to the model when it still exists.
template<typename Work, typename Done>
void inBackground(Dispatch::QoS qos, QPointer<SetupChecks> model, Work work, Done done) {
    // The work must not touch the model, because it runs on another thread. The pointer only
    // travels through here and is tested later.
    Dispatch::global(qos).async([model, work = std::move(work), done = std::move(done)]() mutable {
        auto result = work();
        Dispatch::main().async([model, done = std::move(done), result = std::move(result)]() mutable {
            // Tested on the main thread right before use. If the model was destroyed while the
            // work ran, the result is dropped and done is not called.
            if (model) done(*model, std::move(result));
        });
    });
}

} // namespace

// Reads services_ and not the parameter, which has been moved from by then. This relies on
// services_ being declared before simulation_ in the class. A null simulation falls back to the
// shared one.
SetupChecks::SetupChecks(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      simulation_(services_.simulation ? services_.simulation : &SetupSimulation::shared()) {}

SetupChecks::~SetupChecks() = default;

const SetupRows& SetupChecks::skeleton() {
    return SetupProbe::skeleton();
}

QString SetupChecks::wiki() const {
    return services_.wiki.isEmpty() ? WikiHome::root() : services_.wiki;
}

QString SetupChecks::root() const {
    return services_.root.isEmpty() ? KivHome::root() : services_.root;
}

// Keeps at most one pass in flight. A call during a pass only sets a flag, so three such calls
// still lead to one further pass, which publish() starts.
void SetupChecks::run() {
    if (running_) {
        runAgain_ = true;
        return;
    }
    setRunning(true);
    // Before the first pass there is nothing to show. Later passes leave the previous rows visible
    // while they check.
    if (rows_.isEmpty()) setRows(skeleton());
    // The host is asked here, and all that the probe needs goes into the context, so that the
    // background work does not read the model.
    const PavixHost host = services_.host();
    SetupProbe::Context context{host,
                                services_.shell,
                                wiki(),
                                services_.models.isEmpty() ? SetupProbe::modelsFolder(host)
                                                           : services_.models,
                                KivConfig::home(),
                                VoicePermission::state};
    // The simulation belongs to whoever made the model, which may be gone before the pass ends: it is
    // applied back on the main thread, with the model.
    inBackground(
        Dispatch::QoS::UserInitiated, this, [context] { return SetupProbe::check(context); },
        [](SetupChecks& model, SetupRows rows) {
            SetupSimulation& simulation = *model.simulation_;
            model.publish(simulation.simulating() ? simulation.simulate(rows) : rows);
        });
}

// Ends a pass: merges the checked rows with the state of fixes and the download, shows them, then
// starts the follow-up work that depends on them.
void SetupChecks::publish(const SetupRows& checked) {
    SetupRows rows = checked;
    for (SetupRow& row : rows) {
        // A row whose fix ended after this pass looked at it keeps what the fix left until the next pass.
        if (fixedDuringPass_.contains(row.id)) {
            if (const SetupRow* shown = SetupRowList::find(rows_, row.id)) row = *shown;
            row.state = State::Checking;
        }
        // A waiting text means that an action for this row is still under way, whatever the probe
        // found.
        if (waiting_.contains(row.id)) row.state = State::Checking;
    }
    // Holds for this pass only. The next one starts after these fixes, so its findings count.
    fixedDuringPass_.clear();
    // The probe knows nothing of a failed download, so its text is put back after each pass. An Ok
    // row means that a model was found, and the old failure no longer matters.
    if (modelDownload_ && modelDownload_->failure) {
        SetupRow* model = SetupRowList::find(rows, QStringLiteral("model"));
        if (model && model->state != State::Ok) model->detail = *modelDownload_->failure;
    }
    setRows(rows);
    // Has to come before the calls below, since run() only sets its flag while running_ is true.
    setRunning(false);
    setLastRun(QDateTime::currentDateTime());
    // Reads the rows stored above, so it cannot move ahead of setRows().
    downloadModelIfNeeded();
    // The listing ends in an edit of me.md, so it waits until that page exists and is not started
    // while simulating.
    if (!simulation_->simulating() && QFileInfo::exists(wiki() + "/me.md")) loadMCP(false);
    if (runAgain_) {
        runAgain_ = false;
        run();
    }
}

// Counts Missing only. Rows at Warn or Checking are left out, so 0 during the first pass does not
// mean that setup is complete.
int SetupChecks::missingRequired() const {
    return int(std::count_if(rows_.begin(), rows_.end(), [](const SetupRow& row) {
        return row.required && row.state == State::Missing;
    }));
}

void SetupChecks::fix(const SetupRow& row, bool alt) {
    const Fix& chosen = alt ? row.alt : row.fix;
    // Fixes of other kinds, such as opening a link or choosing a folder, do nothing here.
    if (!chosen.isRun()) return;
    const QString id = chosen.value;
    // Keyed by the fix and not by the row: "auth" and "installCLI" are separate entries although
    // both belong to the row "cli".
    if (fixing_.contains(id)) return;
    if (simulation_->simulating() && simulation_->simulates(row.id)) {
        simulateDone({row.id});
        return;
    }
    // The download keeps its own running flag and ends through downloadEnded(). It must not enter
    // fixing_, which is cleared only in the completion below.
    if (id == QLatin1String("model")) {
        startModelDownload();
        return;
    }
    fixing_.insert(id);
    if (id == QLatin1String("auth")) setWaiting(row.id, authWaiting);
    if (id == QLatin1String("installCLI")) setWaiting(row.id, installWaiting);
    setRowChecking(row.id);
    const QString rowId = row.id;
    const Services services = services_;
    const QString dataRoot = root();
    inBackground(
        Dispatch::QoS::UserInitiated, this,
        [id, services, dataRoot] { return runFix(id, services, dataRoot); },
        [id, rowId](SetupChecks& model, std::optional<QString> error) {
            model.fixing_.remove(id);
            model.setWaiting(rowId, std::nullopt);
            // Puts the error in the row before the new pass is asked for. If a pass is already in
            // flight, publish() carries this text over.
            if (error && !error->isEmpty()) model.setRowChecking(rowId, *error);
            // Must be tested before run(), which sets running_ itself. After it, every fix would
            // seem to have ended during a pass, and publish() would hold the row at Checking with
            // no further pass to release it.
            if (model.running_) model.fixedDuringPass_.insert(rowId);
            model.run();
            if ((id == QLatin1String("auth") || id == QLatin1String("installCLI")) && model.bringToFront)
                model.bringToFront();
        });
}

// Returns a text only when the installation fails. The other outcomes are left for the next pass
// to find.
std::optional<QString> SetupChecks::runFix(const QString& id, const Services& services, const QString& root) {
    Scripts::linkBin();
    if (id == QLatin1String("installCLI")) {
        if (auto problem = PavixCLI::install()) return problem;
        // An installed CLI still needs permission, so one click on Install goes on to the
        // permission request.
        return runFix(QStringLiteral("auth"), services, root);
    }
    if (id == QLatin1String("auth")) {
        const auto cli = services.host().cliPath();
        if (!cli) return std::nullopt;
        const ShellResult result = services.shell(PavixCommands::state(*cli), authLimit);
        // A timeout or any other failure records nothing, so the earlier answer stays as it was.
        if (result.status == 0 && !result.timedOut)
            PavixCLI::record(QStringLiteral("allowed"));
        else if (PavixCLI::refused(result))
            PavixCLI::record(QStringLiteral("denied"));
    } else if (id == QLatin1String("trust")) {
        ClaudeTrust::trust(KivConfig::project());
    } else if (id == QLatin1String("voice")) {
        VoicePermission::request();
    } else if (id == QLatin1String("brewClaude")) {
        // Does not wait for npm, so the pass that follows may still find `claude` missing.
        // watchClaude() can notice the sign-in later.
        Dispatch::main().async([root] { ClaudeInstall::npmInTerminal(root); });
    }
    return std::nullopt;
}

void SetupChecks::setProject(const QString& folder) {
    if (simulation_->simulates(QStringLiteral("project"))) {
        simulateProject(folder);
        return;
    }
    KivConfig::set(QStringLiteral("project"), QJsonValue(folder));
    // Raised before new work starts, so that a listing in flight for the old folder can tell that
    // it is out of date.
    ++*project_;
    // With the old servers kept, loadMCP(false) would return at once and the new folder would not
    // be listed.
    if (mcpServers_) setMcpServers(std::nullopt);
    setRowChecking(QStringLiteral("project"));
    const auto stop = services_.stopAgent;
    const QString dataRoot = root();
    inBackground(
        Dispatch::QoS::UserInitiated, this,
        [stop, dataRoot] {
            Scripts::linkBin();
            WarmAgentRestart::restartParked(dataRoot, stop);
            return true;
        },
        [](SetupChecks& model, bool) { model.run(); });
}

void SetupChecks::sample(const QString& state) {
    const QString help = QStringLiteral("Install, then click Allow in Pavix's alert.");
    SetupRow cli{"cli", {}, State::Ok, "Connected to Pavix.", help, Fix::none(), Fix::none(), true};
    SetupRow claude{"claude", {}, State::Ok, "Version 2.1.4, signed in.", {}, Fix::none(), Fix::none(), true};
    // Any other text than the three known ones gives a missing CLI beside a Claude Code row that
    // is Ok.
    if (state == QLatin1String("waiting")) {
        cli.set(State::Checking, {}, help, Fix::run("Install", "installCLI"));
        setWaiting(QStringLiteral("cli"), authWaiting);
    } else if (state != QLatin1String("done")) {
        cli.set(State::Missing, {}, help, Fix::run("Install", "installCLI"));
        if (state == QLatin1String("todo")) {
            claude.set(State::Missing, {}, SetupProbe::Texts::claudeInstallHelp(),
                       Fix::run(SetupProbe::Texts::npmInstall(), "brewClaude"));
            claude.alt = Fix::open("Website", QLatin1String(SetupProbe::Texts::website));
        }
    }
    setRows({cli, claude});
    setLastRun(QDateTime::currentDateTime());
}

void SetupChecks::simulateDone(const QStringList& ids) {
    simulation_->markDone(ids);
    QPointer<SetupChecks> self(this);
    Dispatch::main().asyncAfter(simulatedTick, [self] {
        if (self) self->run();
    });
}

void SetupChecks::simulateProject(const QString& folder) {
    simulation_->chooseProject(folder);
    // The result is an optional: only a definite yes marks the step done. Otherwise the next
    // simulated pass shows what is left.
    if (ClaudeTrust::trusted(folder) == std::optional(true)) {
        simulateDone({QStringLiteral("project")});
        return;
    }
    QPointer<SetupChecks> self(this);
    Dispatch::main().asyncAfter(simulatedTick, [self] {
        if (self) self->run();
    });
}

// With force, a listing is made even when one is stored, but a call during a listing is still
// ignored.
void SetupChecks::loadMCP(bool force) {
    if (mcpLoading_) return;
    if (!force && mcpServers_) return;
    setMcpLoading(true);
    const QString folder = KivConfig::project();
    // Worked case: the listing starts at 3 and setProject() raises the counter to 4, so the worker
    // sees 4 != 3 and stops before it writes the old folder's services into me.md. The counter is
    // atomic because the worker reads it, and shared so that it outlives the model if need be.
    const int generation = *project_;
    const std::shared_ptr<std::atomic<int>> current = project_;
    const SetupShell shell = services_.shell;
    const QString wikiFolder = wiki();
    // The result has two layers: an empty outer optional means the listing was dropped, an empty
    // inner one that the servers could not be listed.
    inBackground(
        Dispatch::QoS::UserInitiated, this,
        [=]() -> std::optional<std::optional<QList<Routing::Server>>> {
            const auto servers = Routing::servers(folder, shell);
            // A listing of a folder that is no longer the project's fills nobody's routing.
            if (*current != generation) return std::nullopt;
            if (servers) SetupProbe::fillRouting(*servers, folder, wikiFolder, shell);
            return servers;
        },
        [generation](SetupChecks& model, std::optional<std::optional<QList<Routing::Server>>> result) {
            // Cleared first, or the loadMCP() below would return without doing anything.
            model.setMcpLoading(false);
            // Compared again because the folder can change while the routing is filled or the
            // result waits for the main thread.
            if (!result || *model.project_ != generation) {
                model.loadMCP(false); // the new folder's listing, which this one held back
                return;
            }
            // A failed listing leaves this empty, so the next published pass tries again.
            model.setMcpServers(*result);
        });
}

void SetupChecks::watchClaude() {
    // A running pass checks the sign-in itself, and a second probe beside the first would add
    // nothing.
    if (running_ || probing_ || simulation_->simulating()) return;
    const SetupRow* claude = SetupRowList::find(rows_, QStringLiteral("claude"));
    if (!claude || claude->state != State::Missing) return;
    probing_ = true;
    const SetupShell shell = services_.shell;
    inBackground(
        Dispatch::QoS::Utility, this,
        [shell] {
            // The path is refreshed only when the command is not found, which keeps most ticks
            // cheap once it is installed.
            if (!ShellPath::find(QStringLiteral("claude"))) ShellPath::refresh(true);
            if (!ShellPath::find(QStringLiteral("claude"))) return false;
            return ClaudeCommands::signedIn(shell(ClaudeCommands::authStatus(), 15).out);
        },
        [](SetupChecks& model, bool signedIn) {
            model.probing_ = false;
            // A negative answer needs no pass, since the row already says Missing.
            if (signedIn) model.run();
        });
}

// modelDownload_ stays set after a download ends, so the automatic start is not repeated after a
// failure. The row's Download button can still retry, as startModelDownload() looks only at the
// running flag.
void SetupChecks::downloadModelIfNeeded() {
    if (simulation_->simulates(QStringLiteral("model")) || modelDownload_ || modelDownloadUnsupported_)
        return;
    const SetupRow* cli = SetupRowList::find(rows_, QStringLiteral("cli"));
    if (!cli || cli->state != State::Ok) return;
    const SetupRow* model = SetupRowList::find(rows_, QStringLiteral("model"));
    if (!model || model->state == State::Checking || model->state == State::Ok) return;
    startModelDownload();
}

void SetupChecks::startModelDownload() {
    if (modelDownload_ && modelDownload_->running) return;
    const auto cli = services_.host().cliPath();
    if (!cli) return;
    ModelDownload download;
    download.running = true;
    setModelDownload(download);
    setWaiting(QStringLiteral("model"), QString::fromUtf8("Downloading Parakeet\xe2\x80\xa6"));
    setRowChecking(QStringLiteral("model"));
    QPointer<SetupChecks> self(this);
    ModelDownload::Handlers handlers;
    // The handlers hold only a guarded pointer and move to the main thread before they touch the
    // model.
    handlers.progress = [self](const ModelDownload::Line& line) {
        Dispatch::main().async([self, line] {
            if (self) self->downloadProgressed(line);
        });
    };
    handlers.ended = [self](const ModelDownload::Ending& ending) {
        Dispatch::main().async([self, ending] {
            if (self) self->downloadEnded(ending);
        });
    };
    try {
        ModelDownload::start(*cli, PavixCommands::modelDownload(download.name), std::move(handlers));
    } catch (const std::system_error& error) {
        // The waiting text has to go before run(), or publish() would keep the row at Checking.
        // The stored failure then supplies the row's text.
        setWaiting(QStringLiteral("model"), std::nullopt);
        download.running = false;
        download.failure =
            "Couldn't ask Pavix to download Parakeet: " + QString::fromStdString(error.code().message());
        setModelDownload(download);
        run();
    }
}

void SetupChecks::downloadProgressed(const ModelDownload::Line& line) {
    // A progress line that arrives after the end is dropped. It would bring the waiting text back
    // and nothing would remove it.
    if (!modelDownload_ || !modelDownload_->running) return;
    ModelDownload download = *modelDownload_;
    // A line may lack the name or the progress, in which case the last known value stays.
    if (line.name) download.name = *line.name;
    if (line.progress) download.progress = *line.progress;
    setModelDownload(download);
    setWaiting(QStringLiteral("model"), QString::fromUtf8("Downloading ") + download.name +
                                            QString::fromUtf8("\xe2\x80\xa6 ") +
                                            QString::number(ModelDownload::percent(download.progress)) + '%');
}

void SetupChecks::downloadEnded(const ModelDownload::Ending& ending) {
    setWaiting(QStringLiteral("model"), std::nullopt);
    if (modelDownload_) {
        ModelDownload download = *modelDownload_;
        download.running = false;
        if (ending.status != 0 && ending.unsupported()) {
            // No failure text is kept here. The flag stops further automatic starts, while other
            // failures keep the download with its text.
            modelDownloadUnsupported_ = true;
            setModelDownload(std::nullopt);
        } else {
            if (ending.status != 0)
                download.failure = ModelDownload::failureText(download.name, ending.message);
            setModelDownload(download);
        }
    }
    // Exit status 0 does not make the row Ok by itself: the new pass looks for the model file.
    run();
}

// An empty optional counts as not completed.
bool SetupChecks::completed() {
    return KivConfig::boolean(QStringLiteral("setupCompleted")) == std::optional(true);
}

void SetupChecks::markCompleted() {
    KivConfig::set(QStringLiteral("setupCompleted"), QJsonValue(true));
    if (simulation_->simulating()) return;
    const SetupShell shell = services_.shell;
    // Captures the shell and not the model, so the script can run on after the model is gone. Its
    // result is ignored.
    Dispatch::global(Dispatch::QoS::Utility).async([shell] {
        Scripts::linkBin();
        shell(SetupCommands::learn(Scripts::bin() + "/kiv-learn"), learnLimit);
    });
}

void SetupChecks::setRows(const SetupRows& rows) {
    if (rows == rows_) return;
    rows_ = rows;
    emit rowsChanged();
}

void SetupChecks::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    emit runningChanged();
}

void SetupChecks::setLastRun(const QDateTime& when) {
    if (lastRun_ == when) return;
    lastRun_ = when;
    emit lastRunChanged();
}

void SetupChecks::setWaiting(const QString& id, const std::optional<QString>& text) {
    // value() gives an empty string for an absent id too, so contains() is needed to tell a stored
    // empty text from none.
    if (text ? waiting_.value(id) == *text && waiting_.contains(id) : !waiting_.contains(id)) return;
    if (text)
        waiting_.insert(id, *text);
    else
        waiting_.remove(id);
    emit waitingChanged();
}

void SetupChecks::setMcpServers(const std::optional<QList<Routing::Server>>& servers) {
    if (servers == mcpServers_) return;
    mcpServers_ = servers;
    emit mcpServersChanged();
}

void SetupChecks::setMcpLoading(bool loading) {
    if (loading == mcpLoading_) return;
    mcpLoading_ = loading;
    emit mcpLoadingChanged();
}

void SetupChecks::setModelDownload(const std::optional<ModelDownload>& download) {
    if (download == modelDownload_) return;
    modelDownload_ = download;
    emit modelDownloadChanged();
}

// Edits a copy so that setRows() can compare it with the old rows. An unknown id leaves the copy
// equal and no signal is sent. Without a detail the row keeps its present text.
void SetupChecks::setRowChecking(const QString& id, const std::optional<QString>& detail) {
    SetupRows rows = rows_;
    if (SetupRow* row = SetupRowList::find(rows, id)) {
        row->state = State::Checking;
        if (detail) row->detail = *detail;
    }
    setRows(rows);
}
