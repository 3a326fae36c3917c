#include "voice/PrivateAsk.h"

#include "core/KivHome.h"

#include <QDir>
#include <QFile>

std::function<std::optional<QString>()> PrivateAsk::notebookCall;

PrivateAsk::PrivateAsk(QObject* parent) : QObject(parent) {
    QDir().mkpath(KivHome::root());
    QFile log(KivHome::root() + "/asks.ndjson");
    if (!log.exists() && log.open(QIODevice::WriteOnly)) log.close();
}

void PrivateAsk::arm() {
    if (phase_ == Phase::Recording || phase_ == Phase::Starting) return;
    problem_ = QStringLiteral("Private questions are not available in this build.");
    emit changed();
}
