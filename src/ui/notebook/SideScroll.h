// A horizontal scroll view without scroll indicators: it takes the full width offered, is as high as
// its content, and lets content wider than itself scroll sideways instead of wrapping or squeezing.
// A sideways swipe or Shift with the wheel (the Linux habit) scrolls it; while content lies past an
// edge, that edge fades into the paper behind a small chevron, so a cut table shows there is more.
#pragma once

#include <QScrollArea>

class SideScroll : public QScrollArea {
public:
    // Takes ownership of the content, which is kept at its ideal size.
    explicit SideScroll(QWidget* content, QWidget* parent = nullptr);

    // Call when the content's ideal size changed.
    void contentChanged();
    // Whether content lies past the leading and the trailing edge.
    bool moreBefore() const;
    bool moreAfter() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* cue_;
};
