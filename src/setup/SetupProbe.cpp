/*
 * Examines the computer and turns the findings into the checklist rows. check() copies the
 * skeleton into a Pass and runs the steps in a fixed order, because later ones read what earlier
 * ones found: whether Pavix runs decides if the CLI is asked, and the CLI's row decides what the
 * model's row offers. Steps find their row by id and overwrite it, while the wiki step adds a row
 * only on failure. A pass also writes: it can record the CLI's answer, create the wiki and fill in
 * me.md. fillRouting() stands apart and edits the same page once the MCP servers are listed.
 */
#include "setup/SetupProbe.h"

#include "core/ClaudeCommands.h"
#include "core/ClaudeTrust.h"
#include "core/JsonRead.h"
#include "core/KivConfig.h"
#include "core/KivHome.h"
#include "core/PavixCLI.h"
#include "core/PavixCommands.h"
#include "core/ShellPath.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/SystemSettings.h"
#include "setup/AboutDefaults.h"
#include "setup/Accounts.h"
#include "setup/ProjectFolder.h"
#include "setup/SetupCommands.h"
#include "setup/WikiSections.h"
#include "text/TextChars.h"

#include <QDir>
#include <QFileInfo>

namespace SetupProbe {

using State = SetupRow::State;
using Fix = SetupRow::Fix;

namespace Texts {
QString noClaude() {
    return QStringLiteral("No `claude` command on this computer.");
}
QString voiceNotAsked() {
    return QStringLiteral(
        "Push to talk needs your microphone and speech recognition. The desktop asks once for each.");
}
QString cliNeedsPermission() {
    return QStringLiteral("Installed. Pavix still needs your permission.");
}
QString cliNeedsPermissionHelp() {
    return QStringLiteral("Click Allow in Pavix's alert. It only asks once.");
}
QString claudeInstallHelp() {
    return QStringLiteral("Install it, then sign in when it first runs.");
}
QString npmInstall() {
    return QStringLiteral("npm install");
}
QString ownFolder() {
    return QStringLiteral("Using Kiv's own folder until you choose one.");
}
QString trustDetail(const QString& shownPath) {
    return shownPath + ": Claude Code needs to trust this folder.";
}
QString trustHelp() {
    return QStringLiteral("The agent reads and runs code here. Trust it only if it's yours.");
}
QString choose() {
    return QString::fromUtf8("Choose\xe2\x80\xa6");
}
} // namespace Texts

namespace {

const QString integrations = QStringLiteral("pavix://preferences/integrations");
const QString cliServerHelp = QString::fromUtf8(
    "Turn it back on in Pavix: Settings \xe2\x86\x92 Integrations \xe2\x86\x92 CLI Server.");

// Facts one step finds and later steps use.
struct Pass {
    // Only a reference, so the context has to outlive the pass.
    const Context& context;
    SetupRows rows;
    bool pavixRunning = false;

    ShellResult run(const QString& command, double limit) const { return context.shell(command, limit); }
    SetupRow* row(const QString& id) { return SetupRowList::find(rows, id); }
};

bool isJsonObject(const QString& text) {
    return JsonRead::object(text.toUtf8()).has_value();
}

// pgrep exits with 0 when a process matches. This has to run first, since checkCLI() and
// checkWiki() rely on the flag.
void checkPavix(Pass& pass) {
    pass.pavixRunning =
        pass.run(SetupCommands::processRunning(pass.context.host.processName), pgrepLimit).status == 0;
}

// Goes from local tests to the real request and stops at the first obstacle, so the row names the
// next thing to do. The request comes last because it needs a running Pavix and can wait on its
// alert.
void checkCLI(Pass& pass) {
    SetupRow* row = pass.row("cli");
    if (!row) return;
    const PavixHost& host = pass.context.host;
    // Two lookups: one by the command's name alone, one by the host. If only the second finds a
    // path, the check goes on and overwrites the Install row set below.
    const auto installed = PavixHost::cliPath(host.cliName);
    const auto path = host.cliPath();
    if (!installed)
        row->set(State::Missing, "No `" + host.cliName + "` command on this computer.",
                 "Install, then click Allow in Pavix's alert.", Fix::run("Install", "installCLI"));
    if (!path || !pass.pavixRunning) {
        // When nothing is installed, the row keeps its Install button, as opening Pavix would not
        // help yet.
        if (installed)
            row->set(State::Missing, "Installed. Open Pavix to give it permission.", {}, Fix::none());
        return;
    }
    // Without this stop, a mere check could bring up Pavix's alert before the user pressed Allow
    // in the row.
    if (!PavixCLI::asked()) {
        row->set(State::Missing, Texts::cliNeedsPermission(), Texts::cliNeedsPermissionHelp(),
                 Fix::run("Allow", "auth"));
        return;
    }
    // Pavix runs at this point, so a missing socket is read as its CLI Server being off.
    if (!QFileInfo::exists(host.socket)) {
        row->set(State::Missing, "Pavix's CLI Server is off. Was Deny clicked?", cliServerHelp,
                 Fix::open("Open Integrations", integrations));
        return;
    }
    const ShellResult state = pass.run(PavixCommands::state(*path), stateLimit);
    // Exit status 0 is not enough: the output must also parse as a JSON object before the row
    // turns Ok.
    if (state.status == 0 && !state.timedOut && isJsonObject(state.out)) {
        row->set(State::Ok, "Connected to Pavix.", {}, Fix::none());
        // Recorded only when the stored answer differs, so repeated passes do not write it again.
        if (PavixCLI::answer() != QStringLiteral("allowed")) PavixCLI::record(QStringLiteral("allowed"));
    } else if (state.timedOut) {
        // No answer yet is not a refusal, so the recorded answer is left alone. There is no
        // button, because the alert is already waiting.
        row->set(State::Missing,
                 QString::fromUtf8("Pavix is waiting for you to answer its \xe2\x80\x9c"
                                   "Authorize Pavix CLI\xe2\x80\x9d alert."),
                 "Click Allow in Pavix's alert.", Fix::none());
    } else if (PavixCLI::refused(state)) {
        if (PavixCLI::answer() != QStringLiteral("denied")) PavixCLI::record(QStringLiteral("denied"));
        row->set(State::Missing, "Pavix refused the CLI. Was Deny clicked?", cliServerHelp,
                 Fix::open("Open Integrations", integrations));
    } else {
        // Shows what the CLI wrote to its error output, cut to 120 characters to fit a row.
        const QString detail = state.err.isEmpty() ? QStringLiteral("The CLI could not reach Pavix.")
                                                   : TextChars::firstCharacters(state.err, 120);
        row->set(State::Missing, detail, "Check that Pavix is signed in and its CLI Server is on.",
                 Fix::none());
    }
}

// Reads the row that checkCLI() filled, so it has to run after it. Without a model the row is at
// Warn and not Missing.
void checkModel(Pass& pass) {
    SetupRow* row = pass.row("model");
    if (!row) return;
    QStringList models;
    // A folder that does not exist lists no entries and so reads as having no model.
    for (const QString& name :
         QDir(pass.context.models)
             .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted))
        if (name.endsWith(QLatin1String(".bin"))) models << name;
    const SetupRow* cli = pass.row("cli");
    if (!models.isEmpty()) {
        QString shown = models.first();
        // For example, "ggml-base.en.bin" is shown as "base.en". The listing is unsorted, so with
        // several models any of them may be the one named.
        shown.remove(QLatin1String("ggml-")).remove(QLatin1String(".bin"));
        row->set(State::Ok, shown, {}, Fix::none());
    } else if (cli && cli->state == State::Ok) {
        // The button is offered only with a working CLI, because the download runs through it.
        row->set(State::Warn, "No transcript model yet. Kiv downloads Parakeet once the CLI is on.", {},
                 Fix::run("Download", "model"));
    } else {
        row->set(
            State::Warn, "No local transcript model yet. Kiv downloads one once the CLI is on.",
            QString::fromUtf8("Or In Pavix: click your avatar \xe2\x86\x92 Settings (Ctrl+,) \xe2\x86\x92 "
                              "Capture \xe2\x86\x92 Transcription model \xe2\x86\x92 Choose\xe2\x80\xa6."),
            Fix::none());
    }
}

// Every state but Allowed gives Warn: typed asks work without the microphone, and the skeleton
// does not mark this row as required.
void checkVoice(Pass& pass) {
    SetupRow* row = pass.row("voice");
    if (!row) return;
    const VoicePermission::State voice = pass.context.voice();
    const QString& process = pass.context.host.processName;
    switch (voice.kind) {
    case VoicePermission::State::Kind::Allowed:
        row->set(State::Ok, "Microphone and speech recognition allowed.", {}, Fix::none());
        break;
    case VoicePermission::State::Kind::NotAsked:
        row->set(State::Warn, Texts::voiceNotAsked(), {}, Fix::run("Allow", "voice"));
        break;
    case VoicePermission::State::Kind::Unavailable:
        row->set(State::Warn, "This build can't ask for the microphone. Typed asks still work.", {},
                 Fix::none());
        break;
    case VoicePermission::State::Kind::Denied: {
        // Any pane other than "Microphone" is labelled Speech Recognition, while the link below
        // uses the pane as it was given.
        const QString label = voice.pane == QLatin1String("Microphone")
                                  ? QStringLiteral("Microphone")
                                  : QStringLiteral("Speech Recognition");
        row->set(State::Warn, "The desktop has push to talk turned off for " + process + ".",
                 "Turn on " + process +
                     QString::fromUtf8(" in the desktop's settings \xe2\x86\x92 Privacy & "
                                       "Security \xe2\x86\x92 ") +
                     label + ".",
                 Fix::open("Open Settings", SystemSettings::privacyLink(voice.pane).toString()));
        break;
    }
    }
}

void checkClaude(Pass& pass) {
    SetupRow* row = pass.row("claude");
    if (!row) return;
    // Looks the path up afresh only when the command is not found, so that a new installation can
    // be noticed.
    if (!ShellPath::find(QStringLiteral("claude"))) ShellPath::refresh(true);
    const ShellResult where = pass.run(ClaudeCommands::commandPath(), lookLimit);
    // The shell's own answer decides whether Claude Code is installed, not the lookup above.
    if (where.status == 0 && !where.out.isEmpty()) {
        // Takes the first word: "2.1.4 (Claude Code)" gives "2.1.4". Empty output gives an empty
        // string, as value(0) does not fail on an empty list.
        const QString version =
            pass.run(ClaudeCommands::version(), claudeLimit).out.split(' ', Qt::SkipEmptyParts).value(0);
        const bool signedIn =
            ClaudeCommands::signedIn(pass.run(ClaudeCommands::authStatus(), claudeLimit).out);
        if (signedIn)
            row->set(State::Ok, "Version " + version + ", signed in.", {}, Fix::none());
        else
            row->set(State::Missing, "Claude Code " + version + " is installed but not signed in.",
                     "Run `claude auth login` in Terminal.",
                     Fix::copy("Copy", QLatin1String(ClaudeCommands::authLogin)));
        return;
    }
    // With npm present the row can install by itself and offers the website as second action.
    // Without it, the page is the only way offered.
    if (pass.run(ClaudeCommands::npmPresent(), lookLimit).status == 0) {
        row->set(State::Missing, Texts::noClaude(), Texts::claudeInstallHelp(),
                 Fix::run(Texts::npmInstall(), "brewClaude"));
        row->alt = Fix::open("Website", QLatin1String(Texts::setupPage));
    } else {
        row->set(State::Missing, Texts::noClaude(), "Install it, then run `claude` in Terminal to sign in.",
                 Fix::open("Install", QLatin1String(Texts::setupPage)));
    }
}

// Writes to the log and changes no row. The scripts are looked at only when no skill is missing,
// so a pass logs at most one of the two messages.
void checkBundle() {
    const QString prefix = QStringLiteral("Kiv: incomplete bundle (rebuild with `bash tools/build.sh`): ");
    QStringList missing;
    for (const QString& skill : skills())
        if (!QFileInfo::exists(Scripts::plugin() + "/skills/" + skill + "/SKILL.md")) missing << skill;
    if (!missing.isEmpty())
        Log::plain(prefix + "plugin is missing " + missing.join(", "));
    else if (!Scripts::exists(QStringLiteral("kiv-agent")))
        Log::plain(prefix + "no Resources/bin");
}

void checkProject(Pass& pass) {
    SetupRow* row = pass.row("project");
    if (!row) return;
    const QString folder = KivConfig::project();
    const QString shown = KivConfig::tilde(folder);
    // Tested first because project() returns a folder even when the user chose none. The home
    // folder comes before the trust question, since trusting it is not possible.
    if (!KivConfig::projectIsChosen()) {
        row->set(State::Warn, Texts::ownFolder(), {}, Fix::chooseFolder(Texts::choose()));
    } else if (ProjectFolder::isHome(folder, pass.context.home)) {
        row->set(State::Missing, "Claude Code can't trust your home folder, so the agent can't start there.",
                 "Choose the folder your code lives in, like ~/Code.", Fix::chooseFolder(Texts::choose()));
    } else if (ClaudeTrust::trusted(folder) == std::optional(false)) {
        // Reached only on a definite no. An empty optional, where trust is not known, falls
        // through to Ok.
        row->set(State::Warn, Texts::trustDetail(shown), Texts::trustHelp(), Fix::run("Trust", "trust"));
        row->alt = Fix::chooseFolder(Texts::choose());
    } else {
        row->set(State::Ok, shown, {}, Fix::none());
        row->alt = Fix::chooseFolder(Texts::choose());
    }
}

// Takes AGENTS.md as the sign that the wiki has been set up, so the script runs only while that
// file is missing.
void checkWiki(Pass& pass) {
    const QString& wiki = pass.context.wiki;
    const QString agents = wiki + "/AGENTS.md";
    QString failure;
    if (!QFileInfo::exists(agents)) {
        // The script is started from the linked folder, so the links have to be in place first.
        Scripts::linkBin();
        const ShellResult init =
            pass.run(SetupCommands::initWiki(Scripts::bin() + "/init-wiki.sh", wiki), initLimit);
        if (init.status != 0) {
            // Prefers the error output and falls back to the normal output, as some failures print
            // only there.
            failure = init.err.isEmpty() ? init.out : init.err;
            Log::plain("Kiv: init-wiki.sh failed: " + failure);
        }
    }
    // The file decides, not the script's status. A script that failed after writing it still
    // leaves a usable wiki here, and one that exits with 0 without writing it gives the row below
    // with an empty help text.
    if (!QFileInfo::exists(agents)) {
        // The skeleton has no wiki row, so a working wiki shows nothing. The final false keeps
        // this row out of missingRequired().
        SetupRow row{"wiki",         "Your wiki",
                     State::Missing, "Kiv couldn't create its wiki in " + KivConfig::tilde(wiki) + '.',
                     failure,        Fix::none(),
                     Fix::none(),    false};
        pass.rows << row;
        return;
    }
    const SetupShell& shell = pass.context.shell;
    // When this is false the accounts on the page stay as they are, while the defaults below are
    // filled in either way.
    if (pass.pavixRunning && PavixCLI::asked()) {
        const QList<Accounts::Who> accounts = Accounts::discover(shell);
        const QString machine = pass.run(SetupCommands::hostName(), hostLimit).out;
        WikiSections::update(
            wiki, "me.md", "me.md accounts",
            [&](const QString& page) { return Accounts::fill(page, accounts, machine); }, shell);
    }
    // Runs after the accounts because both edit me.md, one after the other.
    WikiSections::update(wiki, "me.md", "me.md defaults", AboutDefaults::fill, shell);
}

} // namespace

Context current(const SetupShell& shell) {
    return {PavixHost::current(), shell,
            WikiHome::root(),     modelsFolder(PavixHost::current()),
            KivConfig::home(),    VoicePermission::state};
}

// The test for an existing model reads this folder, so it has to match the place where Pavix
// stores its downloads.
QString modelsFolder(const PavixHost& host) {
    return Workspace::dataHome() + '/' + host.supportFolder + "/Transcription Models";
}

// One shared list; check() copies it before it changes anything. The ids tie rows to steps and to
// fixes, and a step whose id is absent does nothing. The last value marks a row as required, which
// holds for "cli" and "claude".
const SetupRows& skeleton() {
    static const SetupRows rows{
        {"cli", "Pavix CLI installed and allowed", State::Checking, {}, {}, {}, {}, true},
        {"voice", "Microphone and speech recognition allowed", State::Checking, {}, {}, {}, {}, false},
        {"model", "Transcript model downloaded", State::Checking, {}, {}, {}, {}, false},
        {"claude", "Claude Code installed and signed in", State::Checking, {}, {}, {}, {}, true},
        {"project", "The agent's project folder", State::Checking, {}, {}, {}, {}, false},
    };
    return rows;
}

// Each name is a folder that checkBundle() expects to hold a SKILL.md, so a new skill has to be
// added here to be checked.
const QStringList& skills() {
    static const QStringList names{"become-kiv", "answer-ask", "wiki"};
    return names;
}

// The order is part of the logic: Pavix before the CLI, the CLI before the model, and both of the
// first two before the wiki. The shell commands run one after another, so call this off the main
// thread.
SetupRows check(const Context& context) {
    Pass pass{context, skeleton()};
    checkPavix(pass);
    checkCLI(pass);
    checkModel(pass);
    checkVoice(pass);
    checkClaude(pass);
    checkBundle();
    checkProject(pass);
    checkWiki(pass);
    return pass.rows;
}

// loadMCP() calls this on its worker, after it has checked that the project folder is still the
// same. The services are worked out once, before the page is edited.
void fillRouting(const QList<Routing::Server>& servers, const QString& project, const QString& wiki,
                 const SetupShell& shell) {
    const QList<Routing::Service> services = Routing::connectedServices(servers);
    WikiSections::update(
        wiki, "me.md", "research routing",
        [&](const QString& page) { return Routing::adding(page, services, project); }, shell,
        WikiSections::CommitAfter::Attempt);
}

} // namespace SetupProbe
