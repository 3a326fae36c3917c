// A widget that places its children itself from their heights for a width, the way the card's stacks
// and rows do; it re-places them when resized or when a child's size changed, shown or not.
#pragma once

#include <QWidget>

// A view that rows align on the first baseline of their text.
class HasBaseline {
public:
    virtual ~HasBaseline() = default;
    // From the view's top, laid out at `width`.
    virtual qreal firstBaseline(int width) const = 0;
};

class Arranged : public QWidget {
public:
    using QWidget::QWidget;

    // Places the children in the current size.
    virtual void arrange() = 0;

    bool hasHeightForWidth() const override { return true; }
    QSize minimumSizeHint() const override { return {0, 0}; }

    // A child's height at a width: its height for that width, else its ideal height.
    static int heightAt(const QWidget* widget, int width);
    // Gives a child its frame and, when it arranges its own children, lets it place them now: a card
    // laid out before it is shown (an offscreen render) is complete.
    static void place(QWidget* child, const QRect& frame);
    // The first text baseline of a child, from its top; its bottom edge when it shows no text.
    static qreal firstBaseline(const QWidget* widget, int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
};
