/*
 * Shows the log's entries as a scrolling column of topic headings and note cards below the header.
 * sync() matches the widgets to the log by note id and topic index; relayout() then works out
 * placed_, from which pinning, revealing and the seen check read their positions. Changes of the
 * scroll offset or the content size go to geometryChanged(), which decides whether the view
 * follows the end of the page. ownScroll_ marks movement the view started itself, so that it isn't
 * taken for the user's.
 */
#include "ui/notebook/NotebookView.h"

#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "notebook/PageMemory.h"
#include "ui/notebook/NotebookHeader.h"
#include "ui/notebook/PaperText.h"
#include "ui/notebook/TopicHeading.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/Surface.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
constexpr int topMargin = 14;    // above the first item of the scrolled content
constexpr int bottomMargin = 16; // below the end marker
constexpr int trailing = 14;     // the column's padding on its trailing side
constexpr int spacing = 20;
constexpr int stampPull = 12; // the first section starts this much closer to the time stamp
constexpr int pinTop = 14;    // where a pinned heading sticks, in the visible area
constexpr int pinnedBelow = 16;
constexpr double seenFraction = 0.2;
constexpr int moveMs = 400; // the items move to their new places when the entry list changes

QWidget* rule(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Paper::withOpacity(Paper::ink, 0.3));
    line->setPalette(palette);
    return line;
}
} // namespace

NotebookView::NotebookView(PreviewModel& model, Notebook& notebook, CardOptions cards, QWidget* parent)
    : QWidget(parent), model_(model), notebook_(notebook), cardOptions_(cards),
      header_(new NotebookHeader(model, notebook, this)), scroll_(new QScrollArea(this)),
      column_(new QWidget), stamp_(new PaperText(Fonts::dinAlternate(12), Paper::faint, column_)),
      scrollAnimation_(new QVariantAnimation(this)), moveAnimation_(new QVariantAnimation(this)) {
    setMinimumSize(minimumFrame);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The window manager's title bar is the title strip: the page starts with the header.
    stack->addWidget(header_);
    stack->addWidget(rule(this));

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is never drawn but still holds the scroll offset that offset() reads and scrollTo()
    // sets.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);
    column_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    scroll_->setWidget(column_);
    // setWidget() turns the background fill on, so it has to be turned off after that call, or the
    // column would cover the ruled paper.
    column_->setAutoFillBackground(false);
    stack->addWidget(scroll_, 1);
    stamp_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        pinHeadings();
        geometryChanged();
    });
    scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { scroll_->verticalScrollBar()->setValue(value.toInt()); });
    // geometryChanged() skips both the follow logic and the seen check during our own scroll, so
    // the end position is recorded and the check made up here.
    connect(scrollAnimation_, &QVariantAnimation::finished, this, [this] {
        ownScroll_ = false;
        lastGeometry_ = geometry();
        checkFirstUnseen();
    });

    moveAnimation_->setDuration(moveMs);
    moveAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    moveAnimation_->setStartValue(0.0);
    moveAnimation_->setEndValue(1.0);
    connect(moveAnimation_, &QVariantAnimation::valueChanged, this, [this] {
        placeItems();
        pinHeadings();
    });
    // Takes back the extra height that layoutColumn() gave the column for the move.
    connect(moveAnimation_, &QVariantAnimation::finished, this,
            [this] { column_->resize(column_->width(), contentHeight_); });

    NotebookLog& log = model_.notebookLog();
    connect(&log, &NotebookLog::entriesChanged, this, &NotebookView::sync);
    connect(&log, &NotebookLog::startedAtChanged, this, &NotebookView::sync);
    connect(&notebook_, &Notebook::revealChanged, this, &NotebookView::revealCard);
    sync();
}

void NotebookView::sync() {
    const NotebookLog& log = model_.notebookLog();
    sections_ = PageSection::of(log.entries());
    QSet<QString> liveCards;
    QSet<int> liveTopics;
    for (const PageSection& section : sections_) {
        if (section.topic) {
            liveTopics.insert(section.topic->index);
            const bool first = section.id == sections_.first().id;
            TopicHeading*& heading = headings_[section.topic->index];
            if (!heading) {
                heading = new TopicHeading(section.topic->title, section.topic->at, first, column_);
                heading->show();
            }
            heading->setFirst(first);
        }
        for (const PadNote& note : section.notes) {
            liveCards.insert(note.id);
            MarginCard*& card = cards_[note.id];
            if (!card) {
                card = new MarginCard(model_, note, cardOptions_, column_);
                card->setJustArrived(PageMemory::isArriving(note.id));
                card->show();
            } else if (notes_.value(note.id) != note) {
                card->setNote(note);
            }
            notes_[note.id] = note;
        }
    }
    // A card may be removed from inside its own menu's action: it goes once control returns.
    for (auto it = cards_.begin(); it != cards_.end();) {
        if (liveCards.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        // placed_ still holds this pointer; the relayout() at the end of this method drops it
        // before the deferred delete runs.
        it.value()->deleteLater();
        notes_.remove(it.key());
        it = cards_.erase(it);
    }
    for (auto it = headings_.begin(); it != headings_.end();) {
        if (liveTopics.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        it.value()->deleteLater();
        it = headings_.erase(it);
    }
    const QList<PadEntry>& entries = log.entries();
    QStringList ids;
    for (const PadEntry& entry : entries)
        ids << entry.id();
    // A note that changed under the same id doesn't count: only added, removed or reordered
    // entries ask for the move animation. layoutColumn() takes the flag and resets it.
    if (ids != entryIds_) entriesMoved_ = true;
    entryIds_ = ids;
    const bool stamped = log.startedAt() && !entries.isEmpty() && !entries.first().isTopic();
    stamp_->setVisible(stamped);
    if (stamped) stamp_->setText(log.startedAt()->toLocalTime().toString("HH:mm"));
    relayout();
}

// The order matters: pinning needs the placements and section ends, and following the end needs
// the new contentHeight_.
void NotebookView::relayout() {
    layoutColumn();
    pinHeadings();
    geometryChanged();
}

void NotebookView::layoutColumn() {
    const int width = qMax(1, scroll_->viewport()->width() - trailing);
    // Items that stay move from where they are drawn now, when the entries changed while on screen
    // (or laid out again while they move).
    QHash<QWidget*, int> drawnAt;
    const bool entriesChanged = std::exchange(entriesMoved_, false);
    // shownY() needs the old placed_ and the animation still running, so this comes before both
    // are replaced.
    if ((entriesChanged || moveAnimation_->state() == QAbstractAnimation::Running) && isVisible())
        for (const Placed& item : std::as_const(placed_))
            drawnAt.insert(item.widget, shownY(item));
    placed_.clear();
    sectionEnds_.clear();
    int y = topMargin;
    bool any = false;
    auto place = [&](QWidget* widget, TopicHeading* heading, MarginCard* card, int height, int section) {
        if (any) y += spacing;
        // An item without a drawn position starts at its final one, so new cards appear in place
        // while the kept ones move.
        placed_.append({widget, heading, card, y, height, section, drawnAt.value(widget, y)});
        y += height;
        any = true;
    };
    if (!stamp_->isHidden()) {
        place(stamp_, nullptr, nullptr, stamp_->sizeHint().height(), -1);
        // With a stamp 15 px high placed at 14, y is 29, goes back to 17, and the next item lands
        // at 37: a gap of 8 px instead of 20.
        y -= stampPull;
    }
    for (int i = 0; i < sections_.size(); ++i) {
        const PageSection& section = sections_.at(i);
        if (section.topic)
            if (TopicHeading* heading = headings_.value(section.topic->index))
                place(heading, heading, nullptr, heading->headingHeight(width), i);
        for (const PadNote& note : section.notes)
            if (MarginCard* card = cards_.value(note.id))
                place(card, nullptr, card, card->heightForWidth(width), i);
        sectionEnds_.append(y);
    }
    if (any) y += spacing;
    // If the last item ends at 500, y is 520 here and the content 537; an empty page is 14 + 1 +
    // 16 = 31.
    contentHeight_ = y + 1 + bottomMargin; // the end marker, 1 high, then the bottom margin
    // While the items move, the column also holds where they come from, so none is cut off.
    int reach = contentHeight_;
    for (const Placed& item : std::as_const(placed_))
        reach = std::max(reach, item.from + item.height);
    column_->resize(scroll_->viewport()->width(), reach);
    const bool moving =
        std::any_of(placed_.begin(), placed_.end(), [](const Placed& item) { return item.from != item.y; });
    // Restarting from progress 0 makes shownY() return each item's old position, so placeItems()
    // below first draws them where they were and nothing jumps.
    moveAnimation_->stop();
    if (moving) moveAnimation_->start();
    placeItems();
}

int NotebookView::shownY(const Placed& item) const {
    if (moveAnimation_->state() != QAbstractAnimation::Running) return item.y;
    const qreal progress = moveAnimation_->currentValue().toReal();
    // Progress is already eased, so this is a plain interpolation: from 100 to 200 at 0.25 gives
    // 125.
    return item.from + qRound((item.y - item.from) * progress);
}

void NotebookView::placeItems() {
    const int width = qMax(1, scroll_->viewport()->width() - trailing);
    // Headings are left to pinHeadings(), so code that moves the items has to call both.
    for (const Placed& item : std::as_const(placed_))
        if (!item.heading) item.widget->setGeometry(0, shownY(item), width, item.height);
}

void NotebookView::pinHeadings() {
    const int top = offset();
    const bool isScrolled = scrolled();
    for (const Placed& item : placed_) {
        TopicHeading* heading = item.heading;
        if (!heading) continue;
        // Stuck at the top while its section scrolls under it, pushed up when the section ends.
        const int sectionEnd = sectionEnds_.value(item.section, item.y + item.height);
        // Take a heading 30 px high at y 200 whose section ends at 600. At offset 0 it stays at
        // 200; at 300 it sticks at 314; at 580 the section's end limits it to 570, which is 10 px
        // above the visible area.
        const int y = qMax(shownY(item), qMin(top + pinTop, sectionEnd - item.height));
        heading->setGeometry(0, y - TopicHeading::backdropAbove, column_->width() - trailing,
                             item.height + TopicHeading::backdropAbove);
        heading->setPinned(y - top < pinnedBelow, isScrolled);
        // mapFrom() depends on the heading's position, so this comes after setGeometry(); it gives
        // the rectangle that paintEvent() rules, as seen from the heading.
        heading->setPaper(QRect(heading->mapFrom(this, QPoint(0, 0)), size()));
        // Cards made later are stacked above older siblings, so the heading is brought to the
        // front again for the cards to pass under it.
        heading->raise();
    }
}

bool NotebookView::scrolled() const {
    return offset() > 1;
}

int NotebookView::offset() const {
    return scroll_->verticalScrollBar()->value();
}

int NotebookView::viewportHeight() const {
    return scroll_->viewport()->height();
}

// Uses contentHeight_ rather than the column's height, which can be larger during a move and would
// then look like new content.
PageGeometry NotebookView::geometry() const {
    return {double(contentHeight_), double(offset() + viewportHeight()), double(viewportHeight())};
}

void NotebookView::geometryChanged() {
    const PageGeometry now = geometry();
    if (now == lastGeometry_) return;
    const PageGeometry before = lastGeometry_;
    // Stored before any scrolling starts, because scrollTo() changes the bar and so comes back
    // into this method.
    lastGeometry_ = now;
    const int end = int(PageGeometry::endOffset(now.content, viewportHeight()));
    if (ownScroll_) {
        // Our own scroll moving the view is no sign of the user's intent; only new content retargets it.
        if (now.content > before.content + 0.5 && scrollAnimation_->endValue().toInt() != end)
            scrollTo(end, 250, QEasingCurve::OutCubic);
        return;
    }
    const PageGeometry::Step step = PageGeometry::follow(before, now, following_);
    following_ = step.following;
    if (step.scroll == PageGeometry::Scroll::ToEndAnimated)
        scrollTo(end, 250, QEasingCurve::OutCubic);
    else if (step.scroll == PageGeometry::Scroll::ToEndAtOnce)
        scrollTo(end, 0, QEasingCurve::Linear);
    checkFirstUnseen();
}

void NotebookView::scrollTo(int target, int durationMs, QEasingCurve curve) {
    scrollAnimation_->stop();
    QScrollBar* bar = scroll_->verticalScrollBar();
    // The scroll area updates its range only after it has seen a resize; the content's end is known now.
    bar->setRange(0, int(PageGeometry::endOffset(contentHeight_, viewportHeight())));
    target = qBound(0, target, bar->maximum());
    if (durationMs <= 0 || !isVisible()) {
        // setValue() runs the valueChanged handler before it returns, so the flag has to be up
        // around just this call.
        ownScroll_ = true;
        bar->setValue(target);
        ownScroll_ = false;
        lastGeometry_ = geometry();
        checkFirstUnseen();
        return;
    }
    ownScroll_ = true;
    scrollAnimation_->setEasingCurve(curve);
    scrollAnimation_->setDuration(durationMs);
    scrollAnimation_->setStartValue(bar->value());
    scrollAnimation_->setEndValue(target);
    scrollAnimation_->start();
}

void NotebookView::revealCard() {
    const Notebook::Reveal reveal = notebook_.reveal();
    for (const Placed& item : placed_) {
        if (!item.card || item.card->noteId() != reveal.note) continue;
        // The card lands just under its section's heading, which stays pinned over the cards above it.
        int above = pinTop;
        const PageSection& section = sections_.at(item.section);
        if (section.topic)
            if (TopicHeading* heading = headings_.value(section.topic->index))
                above += heading->headingHeight(column_->width() - trailing);
        // With the card at 500 and a heading 30 px high, above is 44 and the target 456; the
        // pinned heading then covers 470 to 500 and the card begins right below it. A target past
        // the end of the page is bounded by scrollTo().
        scrollTo(item.y - above, 300, QEasingCurve::OutCubic);
        return;
    }
}

void NotebookView::checkFirstUnseen() {
    const std::optional<QString> first = notebook_.firstUnseen();
    if (!first || !isVisible() || !window()->isVisible()) return;
    const std::optional<QRect> frame = cardFrame(*first);
    if (!frame || frame->height() <= 0) return;
    const int top = qMax(frame->top(), offset());
    const int bottom = qMin(frame->top() + frame->height(), offset() + viewportHeight());
    // A card 200 px high counts as seen from 40 visible pixels; for one wholly outside the view
    // the difference is zero or negative, and it isn't reported.
    if (bottom - top >= seenFraction * frame->height()) notebook_.cardSeen(*first);
}

// Gives the final place in column coordinates, even while the card is still moving there, and
// nullopt for an id that isn't laid out.
std::optional<QRect> NotebookView::cardFrame(const QString& id) const {
    for (const Placed& item : placed_)
        if (item.card && item.card->noteId() == id)
            return QRect(0, item.y, column_->width() - trailing, item.height);
    return std::nullopt;
}

QList<QWidget*> NotebookView::items() const {
    QList<QWidget*> result;
    for (const Placed& item : placed_)
        if (item.widget != stamp_) result << item.widget;
    return result;
}

void NotebookView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painted on the view and not on the column, so the ruled lines stay still while the items
    // scroll over them.
    Surface::paintRuled(painter, rect(), Surface::page);
}

void NotebookView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    relayout();
    // relayout() gets to this check only when the geometry differs from the last one, and a view
    // that is shown again may have the same.
    checkFirstUnseen();
}

bool NotebookView::eventFilter(QObject* watched, QEvent* event) {
    // A card that changed its height asks its parent to lay out again; a resize changes every height.
    if (watched == column_ && event->type() == QEvent::LayoutRequest) relayout();
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) relayout();
    // The event is only observed here and still reaches its receiver.
    return QWidget::eventFilter(watched, event);
}
