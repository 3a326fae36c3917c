// The buttons of the setup window: a glassy capsule with soft highlights and a dark rim, lit in the
// accent violet with a glow when it is the primary button of the active window; pressed it lightens,
// disabled it is drawn at half opacity. Two sizes: the checklist rows' small one and the regular one.
#pragma once

#include <QAbstractButton>
#include <QColor>

class QGraphicsDropShadowEffect;

class SetupButton : public QAbstractButton {
public:
    enum class Kind { Primary, Secondary };

    // The accent: (118, 105, 242) of 255.
    static const QColor accent;

    SetupButton(const QString& title, Kind kind, bool small, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    bool small() const { return small_; }
    // Shows the "arrow.up.right" symbol after the title: the button leaves for a web page.
    void setExternal(bool external);
    bool external() const { return external_; }
    // Lit: the primary button of the active window.
    bool lit() const;

    // The label's font, minimum width and insets of a size class.
    static QFont font(bool small);
    static int minimumWidth(bool small) { return small ? 44 : 0; }
    static QSize insets(bool small) { return small ? QSize(12, 6) : QSize(18, 10); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void updateGlow();
    QSizeF labelSize() const;

    Kind kind_;
    bool small_;
    bool external_ = false;
    QGraphicsDropShadowEffect* glow_;
};
