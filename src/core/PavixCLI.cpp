#include "core/PavixCLI.h"

#include "core/KivConfig.h"
#include "core/PavixHost.h"

namespace PavixCLI {

QString key(const QString& env) { return env == "prod" ? QStringLiteral("pavixCLI") : "pavixCLI." + env; }

bool asked() {
    const auto answer = KivConfig::string(key(PavixHost::current().env));
    return answer == "allowed" || answer == "denied";
}

} // namespace PavixCLI
