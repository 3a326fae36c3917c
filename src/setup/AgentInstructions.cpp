/*
 * Keeps one text in the configuration and has the agent restarted off the calling thread.
 */
#include "setup/AgentInstructions.h"

#include "core/KivConfig.h"
#include "platform/Dispatch.h"
#include "text/TextChars.h"

#include <QJsonValue>

namespace AgentInstructions {

namespace {
const QString key = QStringLiteral("agentInstructions");
}

QString load() {
    return KivConfig::string(key).value_or(QString());
}

QString stored(const QString& draft) {
    return TextChars::trimmedSpacesAndLineBreaks(draft).toString();
}

void save(const QString& draft, const QString& root, const WarmAgentRestart::Stop& stop) {
    const QString text = stored(draft);
    KivConfig::set(key, text.isEmpty() ? std::nullopt : std::optional<QJsonValue>(text));
    // Queued after the key is written, so that an agent started by it can read the new text. The
    // task copies root and stop because it may outlive this call.
    Dispatch::global(Dispatch::QoS::Utility).async([root, stop] {
        WarmAgentRestart::restartParked(root, stop);
    });
}

} // namespace AgentInstructions
