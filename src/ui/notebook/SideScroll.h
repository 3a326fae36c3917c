// A horizontal scroll view without scroll indicators: it takes the full width offered, is as high as
// its content, and lets content wider than itself scroll sideways instead of wrapping or squeezing.
#pragma once

#include <QScrollArea>

class SideScroll : public QScrollArea {
public:
    // Takes ownership of the content, which is kept at its ideal size.
    explicit SideScroll(QWidget* content, QWidget* parent = nullptr);

    // Call when the content's ideal size changed.
    void contentChanged();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
};
