#include "ui/Windows.h"

#include "core/PreviewModel.h"
#include "ui/PlaceholderWindow.h"

Windows::Windows(PreviewModel& model, std::function<void(QWidget*)> decorate)
    : model_(model), decorate_(std::move(decorate)) {
    WindowHooks& hooks = model_.windows();
    hooks.showSettings = [this] {
        make(settings_, "Settings", "The settings panes are not part of this build yet.", "KivSettings")->present();
    };
    hooks.showSetup = [this](const std::optional<QString>&) {
        make(setup_, "Set up Pavix Kiv", "The setup checklist is not part of this build yet.", "")->present();
    };
    hooks.setupShowIfNeeded = [] {};
    hooks.showDebug = [this] {
        make(debug_, "Debug", "The agent-event simulator is not part of this build yet.", "KivDebug")->present();
    };
    hooks.showTranscript = [this](bool) {
        make(transcript_, "Transcript", "The transcript window is not part of this build yet.", "KivTranscript")
            ->present();
    };
    model_.notebook().setPresenter(this);
}

Windows::~Windows() {
    model_.notebook().setPresenter(nullptr);
    model_.windows() = {};
    for (auto* window : {notebook_.data(), settings_.data(), setup_.data(), debug_.data(), transcript_.data()})
        delete window;
}

PlaceholderWindow* Windows::make(QPointer<PlaceholderWindow>& slot, const QString& title, const QString& message,
                                 const QString& frame) {
    if (!slot) {
        slot = new PlaceholderWindow(title, message, frame);
        if (decorate_) decorate_(slot);
    }
    return slot;
}

void Windows::showWindow(bool activate) {
    make(notebook_, "Notebook", "No notes yet.", "KivNotebook")->present(activate);
}

void Windows::showTab() { showWindow(false); }

void Windows::hideAll() {
    if (notebook_) notebook_->hide();
}
