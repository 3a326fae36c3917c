/*
 * Stops the recorded agent unless a call file exists. A missing or unreadable record, a non-string
 * or empty id, or an empty callback ends in doing nothing.
 */
#include "setup/WarmAgentRestart.h"

#include "core/AgentRecords.h"
#include "core/JsonRead.h"

#include <QFileInfo>
#include <QJsonObject>

namespace WarmAgentRestart {

void restartParked(const QString& root, const Stop& stop) {
    if (QFileInfo::exists(root + "/call.json")) return;
    const auto bytes = AgentFiles::readSmall(root + "/agent.json");
    const auto agent = bytes ? JsonRead::object(*bytes) : std::nullopt;
    const QJsonValue id = agent ? agent->value("id") : QJsonValue();
    if (!id.isString() || id.toString().isEmpty() || !stop) return;
    stop(id.toString());
}

} // namespace WarmAgentRestart
