#include "ui/settings/SettingsWindow.h"

#include "platform/Defaults.h"
#include "platform/Dispatch.h"
#include "ui/settings/AboutSettingsView.h"
#include "ui/settings/CallAgentSettingsView.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SettingsSidebar.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QWidget>

namespace {

// Dragging a window moves it many times a second; the frame is written once it rests.
constexpr int saveDelayMs = 500;

// The window itself: saves its frame under its name when it moves, resizes or closes.
class SettingsFrame : public QWidget {
public:
    SettingsFrame() : QWidget(nullptr, Qt::Window) {
        saveTimer_.setSingleShot(true);
        saveTimer_.setInterval(saveDelayMs);
        QObject::connect(&saveTimer_, &QTimer::timeout, this, [this] { saveFrame(); });
    }
    void place() {
        if (const auto saved = Defaults::standard().frame(SettingsWindow::frameName())) {
            setGeometry(*saved);
        } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), SettingsWindow::content);
            frame.moveCenter(screen->availableGeometry().center());
            setGeometry(frame);
        }
        placed_ = true;
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (placed_ && isVisible()) saveTimer_.start();
            break;
        case QEvent::Close:
        case QEvent::Hide:
            saveFrame();
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

private:
    void saveFrame() {
        saveTimer_.stop();
        if (placed_ && testAttribute(Qt::WA_WState_Created))
            Defaults::standard().setFrame(SettingsWindow::frameName(), geometry());
    }

    QTimer saveTimer_;
    bool placed_ = false;
};

class Divider : public QWidget {
public:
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

void SettingsWindow::build(PreviewModel& model) {
    auto* frame = new SettingsFrame;
    frame->setPalette(SettingsLook::palette());
    frame->setAutoFillBackground(true);
    frame->setMinimumSize(minimumContent);
    frame->setMaximumSize(content.width(), QWIDGETSIZE_MAX);
    selection_ = new SettingsSelection(nullptr, frame);
    frame->setWindowTitle(SettingsPanes::title(selection_->pane()));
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
    QObject::connect(selection_, &SettingsSelection::paneChanged, frame, [this, &model] { showPane(model); });
    window_ = frame;
    showPane(model);
    frame->place();
    if (decorate_) decorate_(frame);
}

void SettingsWindow::showPane(PreviewModel& model) {
    // Each pane is built anew when it is chosen: nothing of the last one's state survives.
    if (pane_) {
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

void SettingsWindow::show(PreviewModel& model) {
    if (!window_) build(model);
    if (window_->isMinimized()) window_->showNormal();
    window_->show();
    window_->raise();
    window_->activateWindow();
    if (pane_) pane_->setFocus();
    QPointer<QWidget> window(window_);
    Dispatch::main().async([window] {
        if (!window) return;
        window->raise();
        window->activateWindow();
    });
}
