/*
 * Lays out and paints one heading, with a strip of backdropAbove pixels over its own content that
 * only the backdrop uses. headingHeight() leaves that strip out, while place() and paintEvent()
 * add it to their y positions. The first show asks PageMemory whether the topic is just arriving;
 * if so, fade_ drives opacity_, which colours both labels through applyOpacity() and the rule in
 * paintEvent(). Pinning, scrolling and the page rectangle change only what is painted, not the
 * layout.
 */
#include "ui/notebook/TopicHeading.h"

#include "notebook/PageMemory.h"
#include "ui/notebook/PaperText.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/Surface.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int ruleGap = 8; // between the rule and the row
constexpr int rowGap = 8;  // at least this between title and time
constexpr int bottomPad = 6;
constexpr int fadeMs = 450;
constexpr int laterDelayMs = 200;
} // namespace

TopicHeading::TopicHeading(const QString& title, const QDateTime& at, bool first, QWidget* parent)
    : QWidget(parent), key_(PageMemory::topicKey(title, at)), first_(first),
      title_(new PaperText(Fonts::dinCondensed(17), Paper::ink, this)),
      time_(new PaperText(Fonts::dinAlternate(12), Paper::faint, this)) {
    // Headings lie over the cards that scroll under them and must never take their clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setMaxLines(2);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title_->setText(title.toUpper());
    time_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    time_->setText(at.toLocalTime().toString("HH:mm"));
    fade_.setDuration(fadeMs);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        applyOpacity();
    });
}

QString TopicHeading::title() const {
    return title_->text();
}

// Moves the labels but leaves the widget's height alone. headingHeight() answers 19 more or less
// afterwards, so whoever sizes the heading has to ask it again.
void TopicHeading::setFirst(bool first) {
    if (first == first_) return;
    first_ = first;
    place();
    update();
}

void TopicHeading::setPinned(bool pinned, bool scrolled) {
    if (pinned == pinned_ && scrolled == scrolled_) return;
    pinned_ = pinned;
    scrolled_ = scrolled;
    update();
}

int TopicHeading::topPadding() const {
    // 10 above the rule, 1 for the rule and 8 below it make 19; paintEvent() draws the rule at the
    // same 10, so the two must agree.
    return first_ ? 0 : 10 + 1 + ruleGap;
}

// The time takes its width first and the title wraps in the rest: at width 400 with a time 30
// wide, the title gets 400 - 36 - 8 - 30 = 326. A row 22 high then makes 28 for a first heading
// and 47 for a later one.
int TopicHeading::headingHeight(int width) const {
    const int timeWidth = time_->sizeHint().width();
    const int titleWidth = qMax(1, width - indent - rowGap - timeWidth);
    const int row = qMax(title_->heightForWidth(titleWidth), time_->sizeHint().height());
    return topPadding() + row + bottomPad;
}

void TopicHeading::applyOpacity() {
    title_->setColor(Paper::withOpacity(Paper::ink, opacity_));
    time_->setColor(Paper::withOpacity(Paper::faint, opacity_));
    update();
}

void TopicHeading::place() {
    const int top = backdropAbove + topPadding();
    const int timeWidth = time_->sizeHint().width();
    const int titleWidth = qMax(1, width() - indent - rowGap - timeWidth);
    const int row = headingHeight(width()) - topPadding() - bottomPad;
    title_->setGeometry(indent, top, titleWidth, row);
    time_->setGeometry(width() - timeWidth, top, timeWidth, row);
}

void TopicHeading::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TopicHeading::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again whenever the page is reopened; only the first may decide on a fade.
    if (everShown_) return;
    everShown_ = true;
    // A topic that arrived while the page was showing fades in; one already known shows at once.
    settled_ = !PageMemory::isArriving(key_);
    if (settled_) return;
    PageMemory::settled(key_);
    settled_ = true;
    // Cleared before the first paint, so the heading does not flash at full ink while the fade
    // waits. A later heading is fully drawn after 200 + 450 = 650 ms.
    opacity_ = 0;
    applyOpacity();
    fade_.stop();
    const int delay = first_ ? 0 : laterDelayMs;
    // The timer below has this heading as its context, so deleting the heading during the delay
    // also drops the call that would use this pointer.
    QVariantAnimation* fade = &fade_;
    if (delay == 0)
        fade->start();
    else
        QTimer::singleShot(delay, this, [fade] { fade->start(); });
}

void TopicHeading::setPaper(const QRect& page) {
    if (page == paper_) return;
    paper_ = page;
    if (backdropShown()) update();
}

void TopicHeading::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The page's paper, grid and margin rule exactly where the page draws them, so the heading seems
    // to lie on the page while the cards pass beneath.
    if (backdropShown())
        Surface::paintRuled(painter, paper_.isValid() ? QRectF(paper_) : QRectF(rect()), Surface::page);
    // Only the rule is skipped or faded here; the backdrop above is painted at full strength even
    // during a fade, so cards stay covered.
    if (first_ || opacity_ <= 0) return;
    painter.setOpacity(opacity_);
    painter.fillRect(QRectF(indent, backdropAbove + 10, width() - indent, 1),
                     Paper::withOpacity(Paper::ink, 0.3));
}
