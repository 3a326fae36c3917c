// The settings window: a sidebar of two panes (Agent and About) and the selected pane beside it, made on
// first use and kept. The selected pane is remembered across launches ("settingsPane") and titles the
// window; the frame is saved under "KivSettings"; the user can change only its height.
#pragma once

#include "setup/SettingsSelection.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>

class DesktopWindow;
class PreviewModel;
class QHBoxLayout;
class QWidget;
class SettingsSidebar;

class SettingsWindow : public QObject {
public:
    static constexpr QSize content{690, 620};
    static constexpr QSize minimumContent{690, 440};

    // `decorate` is called once with the window when it is made, so the app's commands reach it.
    explicit SettingsWindow(std::function<void(QWidget*)> decorate = {}, QObject* parent = nullptr);
    ~SettingsWindow() override;

    static QString frameName() { return QStringLiteral("KivSettings"); }
    // Makes the window when needed and brings it forward, active.
    void show(PreviewModel& model);

    QWidget* window() const { return window_; }
    SettingsSelection* selection() const { return selection_; }
    SettingsSidebar* sidebar() const { return sidebar_; }
    // The shown pane's view.
    QWidget* pane() const { return pane_; }
    DesktopWindow* desktop() const { return desktop_; }

private:
    void build(PreviewModel& model);
    void showPane(PreviewModel& model);

    std::function<void(QWidget*)> decorate_;
    QPointer<QWidget> window_;
    DesktopWindow* desktop_ = nullptr;
    SettingsSelection* selection_ = nullptr;
    SettingsSidebar* sidebar_ = nullptr;
    QHBoxLayout* columns_ = nullptr;
    QWidget* pane_ = nullptr;
};
