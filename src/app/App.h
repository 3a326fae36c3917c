// The process entry (KivApp) and the application delegate: creates the central model, runs the launch
// sequence, carries the menu commands, answers reopen and reactivation, and switches the hot-key sets.
#pragma once

#include "app/LaunchPlan.h"
#include "model/HotkeyManager.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

class PreviewModel;
class QAction;
class QWidget;
class Windows;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(const QStringList& arguments, const Clock& clock = Clock::system());
    ~AppDelegate() override;

    PreviewModel& model() { return *model_; }
    const HotkeyManager& hotkeys() const { return *hotkeys_; }
    // The launch sequence; returns once everything it starts is scheduled.
    void applicationDidFinishLaunching();
    void applicationShouldHandleReopen(bool hasVisibleWindows);
    void applicationDidBecomeActive();
    // Registers the hot-key set of the private question's phase: run at each change of the question.
    void tick();
    void hotkeyPressed(HotkeyAction action);

    // The main-menu commands (Settings…, Set up Pavix Kiv…, Notebook, Open Wiki Folder, Debug Window),
    // available from every window of the app.
    const QList<QAction*>& commands() const { return commands_; }
    void attachCommands(QWidget* window);
    static bool hasVisibleTitledWindow();

private:
    void makeCommands();
    // Preview mode's launch: the first titled window shown comes forward, unless one already has.
    void activateApplication();
    void later(double seconds, std::function<void(AppDelegate&)> block);

    QStringList arguments_;
    const Clock& clock_;
    QDateTime launched_;
    std::unique_ptr<HotkeyManager> hotkeys_;
    std::unique_ptr<PreviewModel> model_;
    std::unique_ptr<Windows> windows_;
    QList<QAction*> commands_;
};

namespace KivApp {
int run(int argc, char** argv);
}
