/*
 * Keeps the selected pane in step with a stored user default: the constructor reads the key and
 * setPane writes it, both through the text forms in SettingsPanes.
 */
#include "setup/SettingsSelection.h"

#include "platform/Defaults.h"

namespace {
const QString key = QStringLiteral("settingsPane");
}

namespace SettingsPanes {

QList<SettingsPane> all() {
    return {SettingsPane::CallAgent, SettingsPane::About};
}

QString rawValue(SettingsPane pane) {
    return pane == SettingsPane::About ? QStringLiteral("about") : QStringLiteral("callAgent");
}

SettingsPane fromRawValue(const QString& raw) {
    return raw == QLatin1String("about") ? SettingsPane::About : SettingsPane::CallAgent;
}

QString title(SettingsPane pane) {
    return pane == SettingsPane::About ? QStringLiteral("About") : QStringLiteral("Agent");
}

QString iconName(SettingsPane pane) {
    return pane == SettingsPane::About ? QString() : QStringLiteral("Claude");
}

} // namespace SettingsPanes

// The parameter hides the method of the same name, hence "this->". That method reads defaults_, so
// defaults_ must stay declared before pane_.
SettingsSelection::SettingsSelection(Defaults* defaults, QObject* parent)
    : QObject(parent), defaults_(defaults),
      pane_(SettingsPanes::fromRawValue(this->defaults().value(key).toString())) {}

Defaults& SettingsSelection::defaults() const {
    return defaults_ ? *defaults_ : Defaults::standard();
}

void SettingsSelection::setPane(SettingsPane pane) {
    defaults().set(key, SettingsPanes::rawValue(pane));
    // Compared before pane_ is overwritten. Both notifications come after the assignment, so a
    // listener that calls pane() gets the new value.
    const bool changed = pane != pane_;
    pane_ = pane;
    if (onChange) onChange(pane);
    if (changed) emit paneChanged();
}
