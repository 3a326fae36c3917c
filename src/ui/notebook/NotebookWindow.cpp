#include "ui/notebook/NotebookWindow.h"

#include "platform/Defaults.h"
#include "ui/paper/Paper.h"
#include "ui/paper/Surface.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace {
// Dragging a window moves it many times a second; the frame is written once it rests.
constexpr int saveDelayMs = 500;
} // namespace

NotebookWindow::NotebookWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), layout_(new QVBoxLayout(this)) {
    setWindowTitle("Pavix Notebook");
    setMinimumSize(minimumFrame);
    // The paper look is light whatever the desktop's theme.
    QPalette light = palette();
    light.setColor(QPalette::Window, Paper::nsSheet);
    light.setColor(QPalette::Base, Paper::sheet);
    light.setColor(QPalette::WindowText, Paper::ink);
    light.setColor(QPalette::Text, Paper::ink);
    light.setColor(QPalette::ButtonText, Paper::ink);
    setPalette(light);
    setAutoFillBackground(true);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    setPage(new Surface(this));
    saveTimer_.setSingleShot(true);
    saveTimer_.setInterval(saveDelayMs);
    QObject::connect(&saveTimer_, &QTimer::timeout, this, [this] { saveFrame(); });
}

void NotebookWindow::placeAt(const QRect& fallback) {
    setGeometry(Defaults::standard().frame(frameName()).value_or(fallback));
    placed_ = true;
}

void NotebookWindow::setPage(QWidget* page) {
    if (page_) {
        layout_->removeWidget(page_);
        page_->deleteLater();
    }
    page_ = page;
    if (page_) layout_->addWidget(page_);
}

void NotebookWindow::setAlwaysOnTop(bool onTop) {
    if (alwaysOnTop() == onTop) return;
    const bool visible = isVisible();
    // Changing window flags re-creates the native window hidden; show it again where it was.
    const QRect frame = geometry();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible) {
        setGeometry(frame);
        show();
    }
}

void NotebookWindow::present(bool activate) {
    if (isMinimized()) showNormal();
    show();
    raise();
    if (activate) activateWindow();
}

void NotebookWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void NotebookWindow::moveEvent(QMoveEvent* event) {
    if (placed_ && isVisible()) saveTimer_.start();
    QWidget::moveEvent(event);
}

void NotebookWindow::resizeEvent(QResizeEvent* event) {
    if (placed_ && isVisible()) saveTimer_.start();
    QWidget::resizeEvent(event);
}

void NotebookWindow::hideEvent(QHideEvent* event) {
    if (placed_) saveFrame();
    QWidget::hideEvent(event);
}

void NotebookWindow::saveFrame() {
    saveTimer_.stop();
    if (placed_) Defaults::standard().setFrame(frameName(), geometry());
}
