/*
 * Controls when the setup window exists, opens and checks again. show() builds the frame and its
 * view on first need, starts a pass of checks and presents the window; activation and a timer then
 * ask for further looks. Callbacks and delayed blocks hold guarded pointers, so they do nothing
 * once their target is gone. The checks are held by reference and must outlive this object, whose
 * destructor still writes to them.
 */
#include "ui/setup/SetupWindow.h"

#include "platform/Dispatch.h"
#include "setup/SetupChecks.h"
#include "ui/DesktopWindow.h"
#include "ui/setup/PavixApp.h"
#include "ui/setup/SetupView.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

namespace {

constexpr int signInWatchMs = 3000;
constexpr double launchCheckDelay = 4;
// Becoming active again this soon after a pass starts none.
constexpr qint64 recheckAfterMs = 3000;

// The window itself: tells its controller when it becomes the active window.
class SetupFrame : public QWidget {
public:
    // CustomizeWindowHint turns off the default decorations, so only the title, close and minimise
    // hints listed here apply.
    explicit SetupFrame(std::function<void()> activated)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
          activated_(std::move(activated)) {}

protected:
    void changeEvent(QEvent* event) override {
        // This event comes on losing activation as well as on gaining it; isActiveWindow() lets
        // only the gain through.
        if (event->type() == QEvent::ActivationChange && isActiveWindow() && activated_) activated_();
        QWidget::changeEvent(event);
    }

private:
    std::function<void()> activated_;
};

} // namespace

SetupWindow::SetupWindow(SetupChecks& checks, std::function<void(QWidget*)> decorate, QObject* parent)
    : QObject(parent), checks_(checks), decorate_(std::move(decorate)),
      schedule_([](double seconds, std::function<void()> block) {
          Dispatch::main().asyncAfter(seconds, std::move(block));
      }) {
    claudeTimer_.setInterval(signInWatchMs);
    // The timer starts in build() and is not stopped when the window closes, so the visibility
    // test is what makes those ticks do nothing.
    connect(&claudeTimer_, &QTimer::timeout, this, [this] {
        if (window_ && window_->isVisible()) checks_.watchClaude();
    });
}

SetupWindow::~SetupWindow() {
    // The hook lives in the checks, which outlast this object, so it is cleared before the window
    // goes. The frame has no parent to delete it.
    checks_.bringToFront = nullptr;
    delete window_.data();
}

QString SetupWindow::title() {
    return QString::fromLatin1(PavixApp::setupTitle);
}

// Passes the controller to the block as a reference only if it still exists when the delay ends,
// so blocks need no check of their own.
void SetupWindow::later(double seconds, std::function<void(SetupWindow&)> block) {
    QPointer<SetupWindow> self(this);
    schedule_(seconds, [self, block = std::move(block)] {
        if (self) block(*self);
    });
}

// Called only while there is no window. Everything is in place before decorate_ runs, so window()
// and view() already answer by then.
void SetupWindow::build() {
    QPointer<SetupWindow> self(this);
    auto* frame = new SetupFrame([self] {
        if (self) self->becameActive();
    });
    // Centred on the screen each time it is made; nothing is saved.
    desktop_ = new DesktopWindow(frame, title(), QString());
    // Under the translucent ground of the view: the dark grey the desktop's blur would give.
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.11, 0.11, 0.11));
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new SetupView(
        checks_,
        [self] {
            if (self) self->done();
        },
        frame);
    layout->addWidget(view_);
    frame->setFixedSize(SetupView::content);
    desktop_->placeCentred(SetupView::content);
    window_ = frame;
    if (decorate_) decorate_(frame);
    claudeTimer_.start();
    QPointer<QWidget> window(frame);
    checks_.bringToFront = [window] {
        if (!window) return;
        window->raise();
        window->activateWindow();
    };
}

// Keeps the activation that follows show() from starting a second pass on top of the one just
// begun. With no recorded pass it runs at once; one recorded 3000 ms ago still blocks, one 3001 ms
// ago does not.
void SetupWindow::becameActive() {
    if (checks_.running()) return;
    const auto& last = checks_.lastRun();
    if (last && last->msecsTo(QDateTime::currentDateTime()) <= recheckAfterMs) return;
    checks_.run();
}

void SetupWindow::show(const std::optional<QString>&) {
    if (!window_) build();
    checks_.run();
    desktop_->presentActive();
}

// With setup completed, a pass starts at 0 s and is judged at 4 s. If it is still running, it is
// judged once more at 8 s; if it is running even then, the window stays closed.
void SetupWindow::showIfNeeded() {
    if (!SetupChecks::completed()) {
        show();
        return;
    }
    checks_.run();
    later(launchCheckDelay, [](SetupWindow& setup) {
        if (setup.checks_.running()) {
            setup.later(launchCheckDelay, [](SetupWindow& again) {
                if (!again.checks_.running() && again.checks_.missingRequired() > 0) again.show();
            });
            return;
        }
        if (setup.checks_.missingRequired() > 0) setup.show();
    });
}

void SetupWindow::done() {
    // Recorded whether or not steps are still missing, so the next launch takes the quiet path of
    // showIfNeeded().
    checks_.markCompleted();
    if (window_) window_->close();
}
