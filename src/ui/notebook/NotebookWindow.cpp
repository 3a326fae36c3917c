/*
 * Holds one replaceable page widget in a top-level window with a light palette, and hands
 * placement, raising and the stay-on-top state to a DesktopWindow built around this same widget.
 * Closing first consults the owner's callback.
 */
#include "ui/notebook/NotebookWindow.h"

#include "ui/DesktopWindow.h"
#include "ui/paper/Paper.h"
#include "ui/paper/Surface.h"

#include <QCloseEvent>
#include <QVBoxLayout>

NotebookWindow::NotebookWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), layout_(new QVBoxLayout(this)),
      desktop_(new DesktopWindow(this, QStringLiteral("Pavix Notebook"), frameName())) {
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
}

void NotebookWindow::placeAt(const QRect& fallback) {
    desktop_->place(fallback);
}

void NotebookWindow::setPage(QWidget* page) {
    if (page_) {
        layout_->removeWidget(page_);
        // The old page leaves the layout at once but is destroyed later, from the event loop, so
        // it can be replaced from within one of its own handlers. A null page leaves the window
        // without content.
        page_->deleteLater();
    }
    page_ = page;
    if (page_) layout_->addWidget(page_);
}

void NotebookWindow::setAlwaysOnTop(bool onTop) {
    desktop_->setStaysOnTop(onTop);
}

bool NotebookWindow::alwaysOnTop() const {
    return desktop_->staysOnTop();
}

void NotebookWindow::present(bool activate) {
    desktop_->present(activate);
}

void NotebookWindow::closeEvent(QCloseEvent* event) {
    // Without a callback the window closes as usual.
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}
