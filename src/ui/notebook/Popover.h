// A popover: a pop-up window on the paper sheet with an arrow pointing up at the button it belongs to.
// It opens under that button, clear of whatever line the caller names, and closes when the user clicks
// anywhere else; a click on its own button closes it without reopening it. Where a compositor runs it
// casts a soft shadow; without one it is shaped to its outline and drawn with a darker edge.
#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class Popover : public QWidget {
public:
    // Takes `content` as its only child; the popover follows the content's fixed size. The look
    // follows the compositor of the anchor's screen.
    Popover(QWidget* content, QWidget* anchor);
    // The same with the look chosen (pictures of both looks).
    Popover(QWidget* content, QWidget* anchor, bool shadowed);

    QWidget* content() const { return content_; }
    bool shadowed() const { return shadowed_; }
    // Places the popover under the anchor, the tip of its arrow no higher than `clearBelow` (a global
    // y), its body on the anchor's screen, and shows it.
    void open(std::optional<int> clearBelow = std::nullopt);
    // The body with its arrow, in the popover's coordinates, and the arrow's tip.
    QPainterPath outline() const;
    QPointF arrowTip() const;
    QRect body() const;

    // Called whenever the popover closes, however it was closed.
    std::function<void()> onClosed;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Sizes the popover around the content and shapes it.
    void layOut();
    QMargins room() const;
    QPainterPath shape(qreal inset) const;

    QWidget* content_;
    QPointer<QWidget> anchor_;
    bool shadowed_;
    qreal arrowX_ = 0; // the tip's x in the popover
};
