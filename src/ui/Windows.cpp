/*
 * Connects the model to the windows: the constructor fills the model's window hooks with lambdas
 * and registers this object as the notebook's presenter, and the destructor undoes both. The
 * notebook window, tab and transcript are made on first need and held in QPointers, so later calls
 * reuse them. Hiding and on-top calls act on a window that exists and create none. The model is
 * held by reference and must outlive this object.
 */
#include "ui/Windows.h"

#include "model/HeaderStatus.h"
#include "model/PreviewModel.h"
#include "platform/Log.h"
#include "ui/debug/DebugWindow.h"
#include "ui/notebook/DockedTab.h"
#include "ui/notebook/NotebookView.h"
#include "ui/notebook/NotebookWindow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/setup/SetupWindow.h"
#include "ui/transcript/TranscriptWindow.h"

#include <QGuiApplication>
#include <QScreen>

// The three window objects take the member decorate_, which is declared before them and so already
// set; the parameter has been moved from by then.
Windows::Windows(PreviewModel& model, std::function<void(QWidget*)> decorate)
    : model_(model), decorate_(std::move(decorate)),
      setup_(std::make_unique<SetupWindow>(model_.setupChecks(), decorate_)),
      settings_(std::make_unique<SettingsWindow>(decorate_)),
      debug_(std::make_unique<DebugWindow>(decorate_)) {
    WindowHooks& hooks = model_.windows();
    hooks.showSettings = [this] { settings_->show(model_); };
    hooks.showSetup = [this](const std::optional<QString>& step) { setup_->show(step); };
    hooks.setupShowIfNeeded = [this] { setup_->showIfNeeded(); };
    hooks.showDebug = [this] { debug_->show(model_); };
    hooks.showTranscript = [this](bool summary) { makeTranscriptWindow()->show(summary); };
    model_.notebook().setPresenter(this);
}

Windows::~Windows() {
    // Presenter and hooks go first, because the hooks capture this and must not be called while
    // the windows are being deleted.
    model_.notebook().setPresenter(nullptr);
    model_.windows() = {};
    for (QWidget* window : std::initializer_list<QWidget*>{notebook_.data(), tab_.data(), transcript_.data()})
        delete window;
    setup_.reset();
    settings_.reset();
    debug_.reset();
}

NotebookWindow* Windows::makeNotebookWindow() {
    // The QPointer turns null if the window is destroyed elsewhere, in which case a new one is
    // built.
    if (notebook_) return notebook_;
    notebook_ = new NotebookWindow;
    notebook_->setPage(new NotebookView(model_, model_.notebook()));
    QScreen* screen = QGuiApplication::primaryScreen();
    notebook_->placeAt(
        Notebook::defaultFrame(screen ? std::optional(screen->availableGeometry()) : std::nullopt));
    // setWindowOnTop does nothing while there is no window, so the current setting is read from
    // the model here.
    notebook_->setAlwaysOnTop(model_.notebook().alwaysOnTop());
    notebook_->shouldClose = [this] { return model_.notebook().windowShouldClose(); };
    if (decorate_) decorate_(notebook_);
    return notebook_;
}

TranscriptWindow* Windows::makeTranscriptWindow() {
    if (transcript_) return transcript_;
    transcript_ = new TranscriptWindow(model_, model_.transcript());
    if (decorate_) decorate_(transcript_);
    return transcript_;
}

DockedTab* Windows::makeTab() {
    if (tab_) return tab_;
    tab_ = new DockedTab;
    Notebook& notebook = model_.notebook();
    // The signal reports later changes, so the count so far is copied first. The tab is the
    // connection's context, which ends the connection with the tab.
    tab_->setUnseen(notebook.unseen());
    QObject::connect(&notebook, &Notebook::unseenChanged, tab_,
                     [this] { tab_->setUnseen(model_.notebook().unseen()); });
    tab_->onClick = [this] { model_.notebook().undock(true); };
    tab_->working = [this](const QDateTime& now) {
        return HeaderStatus::notebookWork(HeaderStatus::inputs(model_), now).has_value();
    };
    return tab_;
}

QScreen* Windows::tabScreen() const {
    if (notebook_ && notebook_->screen()) return notebook_->screen();
    if (QScreen* primary = QGuiApplication::primaryScreen()) return primary;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

NotebookWindow* Windows::notebookWindow() const {
    return notebook_;
}

DockedTab* Windows::tab() const {
    return tab_;
}

void Windows::showWindow(bool activate) {
    NotebookWindow* window = makeNotebookWindow();
    // Read before present(), so that the log records a change from hidden to shown and not a
    // repeated call.
    const bool wasVisible = window->isVisible();
    window->present(activate);
    if (!wasVisible) Log("notebook").info("notebook shown");
}

void Windows::hideWindow() {
    if (notebook_) notebook_->hide();
}

void Windows::showTab() {
    DockedTab* tab = makeTab();
    QScreen* screen = tabScreen();
    // With no screen the tab has been made but stays unplaced and unshown; a later call can still
    // show it.
    if (!screen) return;
    tab->setGeometry(Notebook::tabFrame(screen->availableGeometry()));
    const bool wasVisible = tab->isVisible();
    tab->show();
    tab->raise();
    if (!wasVisible) Log("notebook").info("notebook shown docked");
}

void Windows::hideTab() {
    if (tab_) tab_->hide();
}

void Windows::setWindowOnTop(bool onTop) {
    if (notebook_) notebook_->setAlwaysOnTop(onTop);
}

TranscriptWindow* Windows::transcriptWindow() const {
    return transcript_;
}
