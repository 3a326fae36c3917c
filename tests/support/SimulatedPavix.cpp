/*
 * Prepares a simulated installation by writing its configuration and scenario and running the
 * pavix-sim tool, and later ends the agent process recorded in agent.json.
 */
#include "support/SimulatedPavix.h"

#include "core/ShellRunner.h"
#include "support/Fakes.h"
#include "text/ShellQuote.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>

namespace SimulatedPavix {

QString install(const TempHome& home, const QString& root, const QByteArray& scenario) {
    QDir().mkpath(root);
    QFile config(root + "/config.json");
    if (!config.open(QIODevice::WriteOnly)) return "cannot write " + config.fileName();
    config.write(R"({"pavixCLI": "allowed", "setupCompleted": true})");
    config.close();
    home.write("scenario.json", scenario);
    // The pieces form one shell command line, so the paths are quoted to survive spaces.
    const ShellResult installed =
        ShellRunner::run(ShellQuote::quote(QString(KIV_SOURCE_DIR) + "/tools/pavix-sim") + " install " +
                             ShellQuote::quote(home.file("apps")) + " --scenario " +
                             ShellQuote::quote(home.file("scenario.json")) + " --build prod",
                         20);
    return installed.status == 0 ? QString() : "pavix-sim install failed: " + installed.err;
}

void stopAgent(const QString& root) {
    // The process id has to be read before the next line removes the file.
    const QJsonObject agent = QJsonDocument::fromJson(readFile(root + "/agent.json")).object();
    QFile::remove(root + "/agent.json");
    // A missing or malformed file gives 0, and kill with 0 would signal the test's own process
    // group.
    if (const int pid = agent.value("pid").toInt(); pid > 0) {
        ::kill(pid, SIGTERM);
        waitUntilGone(pid, 5);
    }
}

} // namespace SimulatedPavix
