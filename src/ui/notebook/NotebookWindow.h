// The notebook window: a window decorated by the window manager (its title bar is the notebook's title
// strip) at the right of the screen, holding the notebook page on paper, optionally kept above other
// windows. Its frame is saved under "KivNotebook"; closing it asks first, because during a call the
// close button docks the notebook instead.
#pragma once

#include <QWidget>
#include <functional>

class DesktopWindow;
class QVBoxLayout;

class NotebookWindow : public QWidget {
public:
    static constexpr QSize minimumFrame{320, 360};

    explicit NotebookWindow(QWidget* parent = nullptr);

    static QString frameName() { return QStringLiteral("KivNotebook"); }
    // Takes the saved frame when there is one, else `fallback`, kept inside the screen's available area.
    // Both are frames as the desktop shows them, the window manager's decoration included.
    void placeAt(const QRect& fallback);
    // The page content; the window starts with an empty page.
    void setPage(QWidget* page);
    QWidget* page() const { return page_; }
    void setAlwaysOnTop(bool onTop);
    bool alwaysOnTop() const;
    // Restores a minimised window and brings it forward; only with `activate` does it take the focus.
    void present(bool activate);
    DesktopWindow& desktop() const { return *desktop_; }

    // Answers whether the close button closes the window; false keeps it (the notebook docked).
    std::function<bool()> shouldClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QVBoxLayout* layout_;
    QWidget* page_ = nullptr;
    DesktopWindow* desktop_;
};
