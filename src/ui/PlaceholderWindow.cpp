#include "ui/PlaceholderWindow.h"

#include "platform/Defaults.h"
#include "ui/Theme.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

PlaceholderWindow::PlaceholderWindow(const QString& title, const QString& message, const QString& frameName)
    : frameName_(frameName) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(message, this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::bg1);
    palette.setColor(QPalette::WindowText, Theme::text);
    setPalette(palette);
    setAutoFillBackground(true);
    if (auto frame = Defaults::standard().frame(frameName_))
        setGeometry(*frame);
    else
        resize(420, 300);
}

void PlaceholderWindow::present(bool activate) {
    if (isMinimized()) showNormal();
    show();
    raise();
    if (activate) activateWindow();
}

void PlaceholderWindow::closeEvent(QCloseEvent* event) {
    saveFrame();
    QWidget::closeEvent(event);
}

void PlaceholderWindow::saveFrame() {
    if (!frameName_.isEmpty()) Defaults::standard().setFrame(frameName_, geometry());
}
