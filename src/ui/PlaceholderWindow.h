// A plain titled window that says what is not built yet, for windows whose views come later.
#pragma once

#include <QString>
#include <QWidget>

class PlaceholderWindow : public QWidget {
public:
    PlaceholderWindow(const QString& title, const QString& message, const QString& frameName);
    // Restores, raises and activates the window, as the window controllers' show does.
    void present(bool activate = true);

protected:
    void closeEvent(class QCloseEvent* event) override;

private:
    void saveFrame();
    QString frameName_;
};
