#include "setup/WarmAgentRestart.h"

#include "core/AgentRecords.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace WarmAgentRestart {

void restartParked(const QString& root, const Stop& stop) {
    if (QFileInfo::exists(root + "/call.json")) return;
    const auto bytes = AgentFiles::readSmall(root + "/agent.json");
    const QJsonValue id = bytes ? QJsonDocument::fromJson(*bytes).object().value("id") : QJsonValue();
    if (!id.isString() || id.toString().isEmpty() || !stop) return;
    stop(id.toString());
}

} // namespace WarmAgentRestart
