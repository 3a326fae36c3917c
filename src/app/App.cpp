#include "app/App.h"

#include "core/KivHome.h"
#include "core/PavixHost.h"
#include "core/ShellPath.h"
#include "model/HotkeyManager.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "platform/Dispatch.h"
#include "platform/Environment.h"
#include "platform/Opener.h"
#include "platform/QuitSignals.h"
#include "platform/SingleInstance.h"
#include "ui/Windows.h"
#include "ui/debug/NotebookShot.h"
#include "ui/notebook/NotebookWindow.h"
#include "voice/PrivateAsk.h"

#include <QAction>
#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <csignal>

AppDelegate::AppDelegate(const QStringList& arguments, const Clock& clock)
    : arguments_(arguments), clock_(clock), launched_(clock.now()),
      hotkeys_(std::make_unique<HotkeyManager>()) {
    // Every child inherits the resolved data root, whatever KIV_HOME said before.
    Environment::set("KIV_HOME", KivHome::root());
    model_ = std::make_unique<PreviewModel>(isLive(arguments_));
    makeCommands();
    windows_ = std::make_unique<Windows>(*model_, [this](QWidget* window) { attachCommands(window); });
}

AppDelegate::~AppDelegate() {
    windows_.reset();
    model_.reset();
}

void AppDelegate::makeCommands() {
    auto add = [this](const QString& title, const QKeySequence& keys, std::function<void()> action) {
        auto* command = new QAction(title, this);
        command->setShortcut(keys);
        command->setShortcutContext(Qt::ApplicationShortcut);
        connect(command, &QAction::triggered, this, std::move(action));
        commands_ << command;
    };
    add("Settings…", QKeySequence("Ctrl+,"), [this] { model_->showSettings(); });
    add("Set up Pavix Kiv…", QKeySequence("Ctrl+Shift+S"), [this] { model_->showSetup(); });
    add("Notebook", QKeySequence("Ctrl+1"), [this] { model_->notebook().undock(true); });
    add("Open Wiki Folder", QKeySequence("Ctrl+2"),
        [] { Opener::shared().open(QUrl::fromLocalFile(WikiHome::root())); });
    add("Debug Window", QKeySequence("Ctrl+Shift+D"), [this] { model_->showDebug(); });
}

void AppDelegate::attachCommands(QWidget* window) {
    window->addActions(commands_);
}

void AppDelegate::later(double seconds, std::function<void(AppDelegate&)> block) {
    QPointer<AppDelegate> self(this);
    Dispatch::main().asyncAfter(seconds, [self, block = std::move(block)] {
        if (self) block(*self);
    });
}

namespace {
// A window with a title bar: not a panel, popup, tooltip or splash, and decorated by the window manager.
bool isTitled(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Tool || type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return false;
    return !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// The dark appearance: Fusion with a dark palette, the same on every desktop.
void useDarkAppearance() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(40, 38, 46));
    dark.setColor(QPalette::WindowText, QColor(236, 234, 240));
    dark.setColor(QPalette::Base, QColor(30, 28, 35));
    dark.setColor(QPalette::AlternateBase, QColor(48, 45, 55));
    dark.setColor(QPalette::Text, QColor(236, 234, 240));
    dark.setColor(QPalette::Button, QColor(52, 49, 60));
    dark.setColor(QPalette::ButtonText, QColor(236, 234, 240));
    dark.setColor(QPalette::Highlight, QColor(81, 147, 222));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(52, 49, 60));
    dark.setColor(QPalette::ToolTipText, QColor(236, 234, 240));
    QApplication::setPalette(dark);
}
} // namespace

void AppDelegate::applicationDidFinishLaunching() {
    const LaunchPlan plan = LaunchPlan::decide(arguments_, model_->live());
    if (plan.shotPath) {
        NotebookShot::run(*model_, *plan.shotPath);
        return;
    }
    launched_ = clock_.now();
    Scripts::linkBin();
    // The login shell's search path is merged once, off the main thread; anything that needs it first waits.
    Dispatch::global(Dispatch::QoS::UserInitiated).async([] { ShellPath::ready(); });
    PavixHost::linkCLI();
    useDarkAppearance();
    QPointer<AppDelegate> self(this);
    hotkeys_->onAction = [self](HotkeyAction action) {
        if (self) self->hotkeyPressed(action);
    };
    // The hot-key sets follow the private question's phase the moment it changes, rather than a tick
    // waking the app ten times a second to find it unchanged; the first set comes 0.1 s after launching.
    connect(&model_->privateAsk(), &PrivateAsk::changed, this, &AppDelegate::tick);
    later(0.1, [](AppDelegate& d) { d.tick(); });
    if (plan.setupAfterHalfSecond) later(0.5, [](AppDelegate& d) { d.model_->showSetup(); });
    if (plan.setupCheck && model_->windows().setupShowIfNeeded) model_->windows().setupShowIfNeeded();
    if (plan.debugAndNotebookAfterHalfSecond)
        later(0.5, [](AppDelegate& d) {
            d.model_->showDebug();
            d.model_->notebook().present();
        });
    // An X11 application has nothing to activate before it has a window: preview mode brings forward
    // the first one it opens (the debug window, or the setup window with "--setup").
    if (plan.activate) later(0.5, [](AppDelegate& d) { d.activateApplication(); });
    if (plan.settingsAfterOneSecond) later(1.0, [](AppDelegate& d) { d.model_->showSettings(); });
}

void AppDelegate::activateApplication() {
    if (QApplication::activeWindow()) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The notebook is shown without activation wherever it appears.
        if (window->isVisible() && isTitled(window) && !dynamic_cast<NotebookWindow*>(window)) {
            window->activateWindow();
            return;
        }
    }
}

void AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (!hasVisibleWindows) model_->notebook().undock(true);
}

bool AppDelegate::hasVisibleTitledWindow() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget* window) { return window->isVisible() && isTitled(window); });
}

void AppDelegate::applicationDidBecomeActive() {
    if (launched_.msecsTo(clock_.now()) <= 2000) return;
    if (hasVisibleTitledWindow()) return;
    model_->notebook().undock(true);
}

void AppDelegate::tick() {
    if (model_->privateAsk().phase() == PrivateAsk::Phase::Recording)
        hotkeys_->registerTalk();
    else
        hotkeys_->registerIdle();
}

void AppDelegate::hotkeyPressed(HotkeyAction action) {
    PrivateAsk& ask = model_->privateAsk();
    if (ask.phase() == PrivateAsk::Phase::Recording) {
        if (action == HotkeyAction::send || action == HotkeyAction::clearAlt) ask.finish();
    } else if (action == HotkeyAction::talk) {
        ask.arm();
    }
}

namespace KivApp {

int run(int argc, char** argv) {
    // A CLI that exits before reading what we write to it must not take the app down with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pavix Kiv");
    QApplication::setOrganizationDomain("pavix.org");
    QApplication::setDesktopFileName("org.pavix.kiv");
    QApplication::setQuitOnLastWindowClosed(false);
    QuitSignals::install();
    const QStringList arguments = QCoreApplication::arguments();

    std::unique_ptr<SingleInstance> instance;
    if (!flagValue(arguments, "--shot")) {
        instance = std::make_unique<SingleInstance>(KivHome::root());
        if (!instance->claim()) return 0; // the running companion reopens its notebook
    }
    AppDelegate delegate(arguments);
    if (instance)
        QObject::connect(instance.get(), &SingleInstance::reopenRequested, &delegate, [&delegate] {
            delegate.applicationShouldHandleReopen(AppDelegate::hasVisibleTitledWindow());
        });
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) delegate.applicationDidBecomeActive();
                     });
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}

} // namespace KivApp
