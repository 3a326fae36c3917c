#include "voice/Recap.h"

QString Recap::label() const {
    return seconds_ <= 119 ? QString::number(seconds_) + "s" : QString::number(seconds_ / 60) + "m";
}

QString Recap::span() const {
    return seconds_ <= 119 ? QString::number(seconds_) + " seconds"
                           : QString::number(seconds_ / 60) + " minutes";
}

void Recap::callChanged(const QString& env, const std::optional<QString>& call) {
    const std::optional<QString> currentCall = source_ ? std::optional(source_->second) : std::nullopt;
    if (call == currentCall) return;
    source_ = call ? std::optional(std::pair(env, *call)) : std::nullopt;
    problem_.reset();
    emit changed();
}

void Recap::pump(bool) {
    if (!dirty || !source_) return;
    dirty = false;
    problem_ = QStringLiteral("Recaps are not available in this build.");
    emit changed();
}
