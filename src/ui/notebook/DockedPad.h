// The docked tab's drawing: a small ruled paper pad with a dark binding strip, a circled badge of the
// cards that arrived unseen (at most 99) and the working dots. The widget leaves room around the pad
// for its under-sheets and shadow; `padRect` is where the pad itself sits. Without a compositor to blend
// a shadow it draws none, and every pixel of its outline is opaque, for a window shaped to the outline.
#pragma once

#include <QMargins>
#include <QPainterPath>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>

class WorkingDots;

class DockedPad : public QWidget {
public:
    static constexpr QSize padSize{38, 106};
    static constexpr QMargins margins{4, 2, 4, 6};

    explicit DockedPad(QWidget* parent = nullptr);

    void setWorking(bool working);
    bool working() const { return working_; }
    // Animates the badge in and out while on screen.
    void setUnseen(int unseen);
    int unseen() const { return unseen_; }
    void setAlert(bool alert);
    bool alert() const { return alert_; }
    void setShadowed(bool shadowed);
    bool shadowed() const { return shadowed_; }
    WorkingDots* dots() const { return dots_; }

    QRectF padRect() const;
    // The badge's text: nothing below 1, then the count up to 99.
    static QString badgeText(int unseen);
    // The pad's outline: left corners rounded, right ones square.
    static QPainterPath shape(const QRectF& rect);
    // The pad with its under-sheets, in the widget's coordinates: what a shaped window keeps.
    QRegion outline() const;
    // Where the badge and the dots go inside a pad at `pad`, with or without a badge.
    static QRectF badgeRect(const QRectF& pad, bool badge);
    static QRectF dotsRect(const QRectF& pad, bool badge);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintShadow(QPainter& painter, const QRectF& pad) const;
    void paintStrip(QPainter& painter, const QRectF& pad) const;
    void paintBadge(QPainter& painter, const QRectF& pad) const;
    void placeDots();

    bool working_ = false;
    int unseen_ = 0;
    int shown_ = 0; // the count the badge last showed
    bool alert_ = false;
    bool shadowed_ = true;
    qreal badgePresence_ = 0; // 0 hidden … 1 shown; the badge scales and fades with it
    QVariantAnimation badgeAnimation_;
    WorkingDots* dots_;
};
