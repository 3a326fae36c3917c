/*
 * Creates the settings window on the first show and reuses it afterwards. A SettingsSelection
 * owned by the frame links the parts: the sidebar sets its pane, and the change updates the window
 * title and replaces the pane on the right. The frame has no parent widget, so this object deletes
 * it.
 */
#include "ui/settings/SettingsWindow.h"

#include "ui/DesktopWindow.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/CallAgentSettingsView.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsSidebar.h"

#include <QHBoxLayout>
#include <QWidget>

namespace {

class Divider : public QWidget {
public:
    // Fills itself through the Window colour of its own palette, so it needs no paint code.
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedWidth(1);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(20, 19, 24));
        setPalette(palette);
    }
};

} // namespace

SettingsWindow::SettingsWindow(std::function<void(QWidget*)> decorate, QObject* parent)
    : QObject(parent), decorate_(std::move(decorate)) {}

SettingsWindow::~SettingsWindow() {
    delete window_.data();
}

// The order matters: the selection comes first because the title and sidebar read it, and window_
// is set before showPane(), which uses it as the pane's parent.
void SettingsWindow::build(PreviewModel& model) {
    auto* frame = new QWidget(nullptr, Qt::Window);
    frame->setPalette(SettingsLook::palette());
    frame->setAutoFillBackground(true);
    frame->setMinimumSize(minimumContent);
    // The width can't grow past the content's, while the height is left unlimited.
    frame->setMaximumSize(content.width(), QWIDGETSIZE_MAX);
    selection_ = new SettingsSelection(nullptr, frame);
    desktop_ = new DesktopWindow(frame, SettingsPanes::title(selection_->pane()), frameName());
    QPointer<QWidget> titled(frame);
    selection_->onChange = [titled](SettingsPane pane) {
        if (titled) titled->setWindowTitle(SettingsPanes::title(pane));
    };
    columns_ = new QHBoxLayout(frame);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(0);
    sidebar_ = new SettingsSidebar(*selection_, frame);
    columns_->addWidget(sidebar_);
    columns_->addWidget(new Divider(frame));
    // Holds the model by reference, so the model must outlive the frame. With the frame as
    // context, the connection ends when the frame is destroyed.
    QObject::connect(selection_, &SettingsSelection::paneChanged, frame, [this, &model] { showPane(model); });
    window_ = frame;
    showPane(model);
    // The saved frame, else centred on the screen.
    desktop_->placeCentred(content);
    if (decorate_) decorate_(frame);
}

void SettingsWindow::showPane(PreviewModel& model) {
    // Each pane is built anew when it is chosen: nothing of the last one's state survives.
    if (pane_) {
        // Hidden at once so that the layout gives its place to the new pane; the deletion itself
        // waits for the event loop.
        pane_->hide();
        pane_->deleteLater();
    }
    if (selection_->pane() == SettingsPane::About)
        pane_ = new AboutSettingsView(model, window_);
    else
        pane_ = new CallAgentSettingsView(model, AgentSkill::all(), window_);
    columns_->addWidget(pane_, 1);
    pane_->show();
}

// The pane chosen earlier is still in place on a later show, since only build() and a change of
// selection create one.
void SettingsWindow::show(PreviewModel& model) {
    if (!window_) build(model);
    desktop_->presentActive();
    if (pane_) pane_->setFocus();
}
