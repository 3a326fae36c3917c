// The settings window's panes and the one that is selected: remembered under the user default
// "settingsPane", so the window opens on the pane it showed last.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class Defaults;

enum class SettingsPane { CallAgent, About };

namespace SettingsPanes {
// Every pane, in the sidebar's order.
QList<SettingsPane> all();
QString rawValue(SettingsPane pane);
// "about" is About; any other text, or none, the Agent pane.
SettingsPane fromRawValue(const QString& raw);
// "Agent" or "About": the sidebar row, the window title.
QString title(SettingsPane pane);
// The pane icon's name ("Claude"); the About pane has the application's icon instead.
QString iconName(SettingsPane pane);
} // namespace SettingsPanes

class SettingsSelection : public QObject {
    Q_OBJECT
public:
    // Reads the stored pane from `defaults` (the companion's own when null).
    explicit SettingsSelection(Defaults* defaults = nullptr, QObject* parent = nullptr);

    SettingsPane pane() const { return pane_; }
    // Stores the pane and tells `onChange`; observers hear of a different pane only.
    void setPane(SettingsPane pane);

    std::function<void(SettingsPane)> onChange;

signals:
    void paneChanged();

private:
    Defaults& defaults() const;

    Defaults* defaults_;
    SettingsPane pane_;
};
