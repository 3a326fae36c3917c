// A text button written in pencil: its title at natural size, in its colour (ink while hovered),
// underlined while hovered; once `used` it fades to the faint colour and never underlines.
#pragma once

#include <QAbstractButton>
#include <QColor>

class PencilButton : public QAbstractButton {
public:
    PencilButton(const QString& title, bool used, const QColor& color, QWidget* parent = nullptr);

    void setUsed(bool used);
    bool used() const { return used_; }
    bool hovering() const { return hovering_; }
    // The text colour and underline for a state.
    static QColor textColor(bool used, bool hovering, const QColor& color);
    static bool underlined(bool used, bool hovering) { return hovering && !used; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    bool used_;
    QColor color_;
    bool hovering_ = false;
};
