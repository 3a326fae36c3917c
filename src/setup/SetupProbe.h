// The probe behind the setup window: one blocking pass over the Pavix CLI, the transcript model,
// voice permission, Claude Code, the bundle, the project folder and the wiki, which also records the CLI
// answer, creates the wiki and writes and commits the user's page; and the research-routing fill.
#pragma once

#include "core/PavixHost.h"
#include "setup/Routing.h"
#include "setup/SetupRow.h"
#include "setup/SetupShell.h"
#include "setup/VoicePermission.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace SetupProbe {

// What a pass looks at; current() gives the real machine's.
struct Context {
    PavixHost host;   // the current build: process and CLI names, socket, support folder
    SetupShell shell; // every command line
    QString wiki;     // the wiki folder
    QString models;   // where Pavix keeps its transcript models
    QString home;     // the user's home folder
    std::function<VoicePermission::State()> voice;
};
Context current(const SetupShell& shell);
// The build's "Transcription Models" folder under the XDG data home.
QString modelsFolder(const PavixHost& host);

// The rows before the first pass: all checking, no texts and no fixes.
const SetupRows& skeleton();
// The plugin skills the application must carry.
const QStringList& skills();

// One whole pass; blocks for as long as its commands take. Never call it on the main thread.
SetupRows check(const Context& context);
// Completes the research-routing section from the listed servers for `project`, under the page lock.
void fillRouting(const QList<Routing::Server>& servers, const QString& project, const QString& wiki,
                 const SetupShell& shell);

// The texts both the checks and the setup simulation show.
namespace Texts {
inline constexpr char setupPage[] = "https://docs.anthropic.com/en/docs/claude-code/setup";
inline constexpr char website[] = "https://www.anthropic.com/claude-code";
QString noClaude();
QString voiceNotAsked();
QString cliNeedsPermission();
QString cliNeedsPermissionHelp();
QString claudeInstallHelp();
QString npmInstall();
QString ownFolder();
QString trustDetail(const QString& shownPath);
QString trustHelp();
QString choose();
} // namespace Texts

inline constexpr double pgrepLimit = 3, stateLimit = 5, lookLimit = 8, claudeLimit = 15, initLimit = 30,
                        hostLimit = 3;

} // namespace SetupProbe
