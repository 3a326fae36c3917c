#include "ui/transcript/TranscriptWindow.h"

#include "platform/Defaults.h"
#include "ui/transcript/TranscriptView.h"
#include "voice/CallTranscript.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Dragging a window moves it many times a second; the frame is written once it rests.
constexpr int saveDelayMs = 500;
} // namespace

TranscriptWindow::TranscriptWindow(PreviewModel& model, CallTranscript& transcript, QWidget* parent)
    : QWidget(parent, Qt::Window), transcript_(transcript),
      view_(new TranscriptView(model, transcript, this)) {
    setWindowTitle(QStringLiteral("Call Transcript"));
    setMinimumSize(minimumContent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    connect(&saveTimer_, &QTimer::timeout, this, &TranscriptWindow::saveFrame);
}

void TranscriptWindow::place() {
    if (placed_) return;
    placed_ = true;
    if (const auto saved = Defaults::standard().frame(frameName())) {
        setGeometry(*saved);
        return;
    }
    // Nothing saved: centred on the primary screen.
    resize(content);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), content);
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TranscriptWindow::show(bool summary) {
    transcript_.setShowsSummary(summary);
    place();
    transcript_.start();
    if (isMinimized()) showNormal();
    QWidget::show();
    raise();
    activateWindow();
}

void TranscriptWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    // Closing only hides the window; the refresh stops with it, a request under way finishes.
    transcript_.stop();
    QWidget::closeEvent(event);
}

void TranscriptWindow::hideEvent(QHideEvent* event) {
    // Hidden by the app rather than minimised by the window manager: as good as closed.
    if (!event->spontaneous()) transcript_.stop();
    QWidget::hideEvent(event);
}

void TranscriptWindow::moveEvent(QMoveEvent* event) {
    if (placed_ && isVisible()) saveTimer_.start();
    QWidget::moveEvent(event);
}

void TranscriptWindow::resizeEvent(QResizeEvent* event) {
    if (placed_ && isVisible()) saveTimer_.start();
    QWidget::resizeEvent(event);
}

void TranscriptWindow::saveFrame() {
    if (placed_) Defaults::standard().setFrame(frameName(), geometry());
}
