// The notebook window: a titled window at the right of the screen holding the notebook page on paper,
// optionally kept above other windows. Its frame is saved under "KivNotebook"; closing it asks first,
// because during a call the close button docks the notebook instead.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

class NotebookWindow : public QWidget {
public:
    static constexpr QSize minimumFrame{320, 360};

    explicit NotebookWindow(QWidget* parent = nullptr);

    static QString frameName() { return QStringLiteral("KivNotebook"); }
    // Takes the saved frame when there is one, else `fallback`.
    void placeAt(const QRect& fallback);
    // The page content; the window starts with an empty page.
    void setPage(QWidget* page);
    QWidget* page() const { return page_; }
    void setAlwaysOnTop(bool onTop);
    bool alwaysOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    // Restores a minimised window, brings it forward and, when asked, activates it.
    void present(bool activate);

    // Answers whether the close button closes the window; false keeps it (the notebook docked).
    std::function<bool()> shouldClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void saveFrame();

    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
    QTimer saveTimer_;
    bool placed_ = false;
};
