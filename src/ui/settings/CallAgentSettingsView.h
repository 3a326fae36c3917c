// The settings' Agent pane: the standing instructions for the call agent with Save (which restarts the
// parked agent unless a call is live), what the agent's launcher runs and the folder it starts in, the
// skills of the application's plugin with a way to open each, and a way back into setup. Each showing
// of the pane reads config.json afresh.
#pragma once

#include "setup/AgentLaunch.h"
#include "setup/AgentSkill.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class PreviewModel;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SettingsForm;
class Spinner;

class CallAgentSettingsView : public QWidget {
public:
    CallAgentSettingsView(PreviewModel& model, QList<AgentSkill> skills, QWidget* parent = nullptr);

    const QString& saved() const { return saved_; }
    QString draft() const;
    const std::optional<AgentLaunch>& launch() const { return launch_; }
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* command() const { return command_; }
    QLabel* startsIn() const { return startsIn_; }
    // Whether the launch is still being asked for (the small spinner shows).
    bool loadingLaunch() const;
    const QList<QPushButton*>& openButtons() const { return openButtons_; }

    // The Save button's action.
    void save();

private:
    void loadLaunch();
    void showLaunch();

    PreviewModel& model_;
    QString saved_;
    std::optional<AgentLaunch> launch_;
    QPlainTextEdit* editor_;
    QPushButton* save_;
    QLabel* command_;
    QWidget* startsInRow_;
    QLabel* startsIn_;
    Spinner* spinner_;
    QList<QPushButton*> openButtons_;
    int loads_ = 0; // a newer load replaces what an older one brings
};
