/*
 * Shows an InkLayout as a widget and decides which mouse events it takes. The setters change the
 * layout or the click mode and then run changed(), which refreshes the mouse handling, the
 * geometry and the picture together. Clickable text leaves presses and releases to
 * QAbstractButton; otherwise the handlers look up links themselves and remember the pressed one
 * until the release.
 */
#include "ui/notebook/InkText.h"

#include "platform/Opener.h"

#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <utility>

namespace {
// Links in agent text open only as web pages or e-mail drafts, never as files or other handlers.
bool opensSafely(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // A relative link such as "notes.txt" has an empty scheme and is refused here too.
    return url.isValid() && (scheme == u"https" || scheme == u"http" || scheme == u"mailto");
}
} // namespace

InkText::InkText(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateMouse();
}

void InkText::changed() {
    updateMouse();
    updateGeometry();
    update();
}

void InkText::setPlain(const QString& text, const QFont& font, const QColor& color) {
    ink_.setText(text, font, color);
    changed();
}

void InkText::setStyled(const StyledText& styled, const QFont& font, const QColor& color,
                        const QColor& tint) {
    ink_.setStyled(styled, font, color, tint);
    changed();
}

void InkText::setClickable(bool clickable, bool underlineOnHover) {
    clickable_ = clickable;
    underlineOnHover_ = underlineOnHover;
    changed();
}

void InkText::updateMouse() {
    // Plain text lets clicks through to the card (its context menu), unless it holds a link.
    const bool takesMouse = clickable_ || ink_.hasLinks();
    setAttribute(Qt::WA_TransparentForMouseEvents, !takesMouse);
    // Links need move events with no button held to switch the cursor; clickable text has one
    // cursor throughout.
    setMouseTracking(takesMouse && !clickable_);
    if (clickable_)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

qreal InkText::firstBaseline(int width) const {
    return ink_.firstBaseline(width);
}

QSize InkText::sizeHint() const {
    return ink_.naturalSize().toSize();
}

QSize InkText::minimumSizeHint() const {
    return {0, 0};
}

int InkText::heightForWidth(int width) const {
    return int(ink_.heightFor(width));
}

void InkText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool underline = underlineOnHover_ && hovering_;
    // The underline is on for this one draw only, so the hover leaves no trace in the layout.
    if (underline) ink_.setUnderlined(true);
    ink_.draw(painter, QPointF(0, 0), width());
    if (underline) ink_.setUnderlined(false);
}

void InkText::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void InkText::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void InkText::mouseMoveEvent(QMouseEvent* event) {
    if (!clickable_) {
        const bool overLink = !ink_.linkAt(event->position(), width()).isEmpty();
        if (overLink)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void InkText::mousePressEvent(QMouseEvent* event) {
    if (!clickable_) {
        pressedLink_ =
            event->button() == Qt::LeftButton ? ink_.linkAt(event->position(), width()) : QString();
        // An ignored press goes on to the parent widget, so a press beside a link still reaches
        // the card.
        event->setAccepted(!pressedLink_.isEmpty());
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void InkText::mouseReleaseEvent(QMouseEvent* event) {
    if (!clickable_) {
        // Emptying the stored link lets one press open it at most once. The release must land on
        // the same link, so dragging off it cancels.
        const QString link = std::exchange(pressedLink_, QString());
        if (!link.isEmpty() && link == ink_.linkAt(event->position(), width())) {
            const QUrl url(link);
            if (opensSafely(url)) Opener::shared().open(url);
        }
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

bool InkText::hitButton(const QPoint& pos) const {
    // Without the click mode no point hits the button, so the mouse cannot trigger clicked().
    return clickable_ && rect().contains(pos);
}
