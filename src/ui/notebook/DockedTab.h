// The docked notebook: a frameless, non-activating tool window at the right edge of the screen, above
// other windows on every workspace, holding the pad. Hovering pulls the pad 3 px out of the edge; a
// click anywhere in it opens the notebook. Where a compositor blends it, the window is translucent and
// the pad casts its shadow; without one the window is shaped to the pad, which then draws no shadow.
// Its tooltip shows although the window never takes the focus.
#pragma once

#include <QDateTime>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class DockedPad;

class DockedTab : public QWidget {
public:
    static constexpr QSize tabSize{46, 116};

    explicit DockedTab(QWidget* parent = nullptr);

    void setUnseen(int unseen);
    bool hovering() const { return hovering_; }
    DockedPad* pad() const { return pad_; }
    // Asked once a second while the tab is on screen: is the agent at work at that time?
    std::function<bool(const QDateTime& now)> working;
    std::function<void()> onClick;

    static QString tooltip(int unseen);
    // The pad's left edge in the tab: flush right, 3 px further out while hovered.
    static qreal padX(qreal hoverShift) { return tabSize.width() - 38 - hoverShift; }

    void setVisible(bool visible) override;
    // Reads `working` and whether a compositor runs, at once.
    void refresh();
    // Translucent with a shadow, or shaped to the pad without one.
    void setComposited(bool composited);
    bool composited() const { return composited_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);
    void placePad(qreal shift);
    void updateShape();

    DockedPad* pad_;
    bool hovering_ = false;
    bool composited_ = true;
    qreal shift_ = 0;
    QVariantAnimation hoverAnimation_;
    QTimer refreshTimer_;
};
