// The notebook header's small plain buttons: a symbol (or a short label) tinted with one colour in a
// fixed frame whose whole rectangle takes clicks; the help text doubles as the accessibility label.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

class IconButton : public QAbstractButton {
public:
    // A symbol drawn 12 px high in a 26 × 24 frame.
    IconButton(const QString& symbol, const QString& help, const QColor& color, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    const QString& symbol() const { return symbol_; }
    void setColor(const QColor& color);
    const QColor& color() const { return color_; }
    void setHelp(const QString& help);
    // Shows `label` in `font` instead of a symbol, in a frame of `frame`.
    void setLabel(const QString& label, const QFont& font, const QSize& frame);

    // The baseline of what it shows, from its top: a symbol's bottom edge, as symbols sit on the text
    // baseline, or the label's own baseline.
    qreal baseline() const;

    QSize sizeHint() const override { return frame_; }
    QSize minimumSizeHint() const override { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor color_;
    QFont font_;
    QSize frame_{26, 24};
};
