// A popover: a pop-up window on the paper sheet that opens under the button it belongs to and closes
// when the user clicks anywhere else. A click on its own button closes it without reopening it.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Popover : public QWidget {
public:
    // Takes `content` as its only child; the popover is as large as the content's fixed size.
    Popover(QWidget* content, QWidget* anchor);

    QWidget* content() const { return content_; }
    // Places the popover under the anchor (kept on the anchor's screen) and shows it.
    void open();

    // Called whenever the popover closes, however it was closed.
    std::function<void()> onClosed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* content_;
    QPointer<QWidget> anchor_;
};
