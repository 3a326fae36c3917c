#include "ui/transcript/TranscriptWindow.h"

#include "ui/DesktopWindow.h"
#include "ui/transcript/TranscriptView.h"
#include "voice/CallTranscript.h"

#include <QCloseEvent>
#include <QVBoxLayout>

TranscriptWindow::TranscriptWindow(PreviewModel& model, CallTranscript& transcript, QWidget* parent)
    : QWidget(parent, Qt::Window), transcript_(transcript),
      view_(new TranscriptView(model, transcript, this)),
      desktop_(new DesktopWindow(this, QStringLiteral("Call Transcript"), frameName())) {
    setMinimumSize(minimumContent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // Nothing saved: the frame around a page of the usual size, centred on the primary screen.
    desktop_->placeCentred(content);
}

void TranscriptWindow::show(bool summary) {
    transcript_.setShowsSummary(summary);
    transcript_.start();
    desktop_->presentActive();
}

void TranscriptWindow::closeEvent(QCloseEvent* event) {
    // Closing only hides the window; the refresh stops with it, a request under way finishes.
    transcript_.stop();
    QWidget::closeEvent(event);
}

void TranscriptWindow::hideEvent(QHideEvent* event) {
    // Hidden by the app rather than minimised by the window manager: as good as closed.
    if (!event->spontaneous()) transcript_.stop();
    QWidget::hideEvent(event);
}
