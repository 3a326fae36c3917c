#include "support/SimulatedPavix.h"

#include "core/ShellRunner.h"
#include "text/ShellQuote.h"

#include <QDir>
#include <QFile>

namespace SimulatedPavix {

QString install(const TempHome& home, const QString& root, const QByteArray& scenario) {
    QDir().mkpath(root);
    QFile config(root + "/config.json");
    if (!config.open(QIODevice::WriteOnly)) return "cannot write " + config.fileName();
    config.write(R"({"pavixCLI": "allowed", "setupCompleted": true})");
    config.close();
    home.write("scenario.json", scenario);
    const ShellResult installed =
        ShellRunner::run(ShellQuote::quote(QString(KIV_SOURCE_DIR) + "/tools/pavix-sim") + " install " +
                             ShellQuote::quote(home.file("apps")) + " --scenario " +
                             ShellQuote::quote(home.file("scenario.json")) + " --build prod",
                         20);
    return installed.status == 0 ? QString() : "pavix-sim install failed: " + installed.err;
}

} // namespace SimulatedPavix
