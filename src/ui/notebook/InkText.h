// A run of notebook text as a widget: wraps to its width and reports its height for a width and its
// first baseline. Made clickable it is a plain text button (the whole text rectangle takes the click).
#pragma once

#include "ui/notebook/Arranged.h"
#include "ui/notebook/InkLayout.h"

#include <QAbstractButton>

class InkText : public QAbstractButton, public HasBaseline {
    Q_OBJECT
public:
    explicit InkText(QWidget* parent = nullptr);

    InkLayout& ink() { return ink_; }
    const InkLayout& ink() const { return ink_; }
    // Call after changing the layout through ink().
    void changed();

    void setPlain(const QString& text, const QFont& font, const QColor& color);
    void setStyled(const StyledText& styled, const QFont& font, const QColor& color, const QColor& tint);
    // A text button: pointing hand, clicks; optionally underlined while the pointer is over it.
    void setClickable(bool clickable, bool underlineOnHover = false);
    bool clickable() const { return clickable_; }
    bool hovering() const { return hovering_; }

    qreal firstBaseline(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void updateMouse();

    InkLayout ink_;
    bool clickable_ = false;
    bool underlineOnHover_ = false;
    bool hovering_ = false;
    QString pressedLink_;
};
