/*
 * Builds a notebook card from a note and keeps its parts, height and painting in step with it.
 * build() creates the widgets once; later a new note, a fold or a change in sharing goes through
 * the refresh methods, which read note_ and unfolded_ and end in relayout(). frames() is the
 * single source of geometry: arrange() places the parts by it, heightForWidth() reports its
 * height, and animateHeight() eases towards that height. The fold state and the arrival of a note
 * live in PageMemory, so they outlast the widget.
 */
#include "ui/notebook/MarginCard.h"

#include "model/PreviewModel.h"
#include "notebook/CardRules.h"
#include "notebook/NotebookLog.h"
#include "notebook/PageMemory.h"
#include "platform/Clipboard.h"
#include "text/MarkdownBlocks.h"
#include "ui/DesktopWindow.h"
#include "ui/notebook/CardParts.h"
#include "ui/notebook/FlowRow.h"
#include "ui/notebook/PadMarkdown.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/RevisionCloud.h"
#include "ui/paper/RevisionTriangle.h"

#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int rowInset = 2;      // above and below the card
constexpr int marginSpacing = 6; // between the alert mark and the fold box
constexpr int alertInsetX = 8;   // the alert's text column, left and right
constexpr int alertInsetY = 9;   // above and below
// The revision cloud bulges up to half its scallop (3.5) outside the column, plus half its line: an
// alert card keeps that much room on its right, top and bottom so the cloud is never clipped.
constexpr int cloudReach = 4;
constexpr qreal scallop = 7;
constexpr QSizeF alertMarkSize{15, 13};

// The title, a flexible space of at least 4, the share mark with 5 after it, and the thumbs, 8 apart,
// all on the title's first baseline.
class TitleRow : public Arranged, public HasBaseline {
public:
    TitleRow(InkText* title, ShareMark* share, Thumbs* thumbs)
        : title_(title), share_(share), thumbs_(thumbs) {
        // The casts give the list one element type, so a single loop can adopt the three parts.
        for (QWidget* part :
             {static_cast<QWidget*>(title), static_cast<QWidget*>(share), static_cast<QWidget*>(thumbs)})
            part->setParent(this);
    }

    QSize sizeHint() const override {
        const int width = title_->sizeHint().width() + trailing();
        return {width, heightForWidth(width)};
    }
    int heightForWidth(int width) const override { return frames(width).height; }
    qreal firstBaseline(int width) const override { return frames(width).base; }
    void arrange() override {
        const Frames f = frames(width());
        place(title_, f.title);
        place(share_, f.share);
        place(thumbs_, f.thumbs);
    }

private:
    static constexpr int spacing = 8;
    static constexpr int spacerMinimum = 4;
    static constexpr int shareTrailing = 5;

    struct Frames {
        QRect title, share, thumbs;
        int height;
        qreal base;
    };

    // isHidden() reflects the mark's own setVisible() call, so the row measures correctly even
    // before the card is on screen.
    bool sharing() const { return !share_->isHidden(); }
    // The width the title cannot have. With thumbs 40 wide and a share mark 16 wide it is 8 + 4 +
    // 8 + (16 + 5 + 8) + 40 = 89; with the mark hidden, 60.
    int trailing() const {
        const int thumbs = thumbs_->sizeHint().width();
        const int share = sharing() ? share_->sizeHint().width() + shareTrailing + spacing : 0;
        return spacing + spacerMinimum + spacing + share + thumbs;
    }

    Frames frames(int width) const {
        const int room = std::max(0, width - trailing());
        const int titleWidth = std::min(room, title_->sizeHint().width());
        const qreal titleBase = title_->firstBaseline(titleWidth);
        const qreal controlsBase = thumbs_->firstBaseline(0);
        // The lower baseline wins and the other parts move down to it: with the title's at 14 and
        // the controls' at 11, the title stays at 0 and the controls start at 3.
        const qreal base = std::max(titleBase, controlsBase);
        const int titleTop = int(std::round(base - titleBase));
        const int controlsTop = int(std::round(base - controlsBase));
        const QSize thumbs = thumbs_->sizeHint();
        const QSize share = share_->sizeHint();
        Frames f;
        f.title = QRect(0, titleTop, titleWidth, title_->heightForWidth(titleWidth));
        f.thumbs = QRect(width - thumbs.width(), controlsTop, thumbs.width(), thumbs.height());
        // A hidden share mark gets a frame as well, although trailing() keeps no room for it.
        f.share = QRect(f.thumbs.left() - spacing - shareTrailing - share.width(), controlsTop, share.width(),
                        share.height());
        // QRect::bottom() is the last row inside the rectangle, hence the 1 added.
        f.height = std::max(f.title.bottom() + 1, controlsTop + thumbs.height());
        f.base = base;
        return f;
    }

    InkText* title_;
    ShareMark* share_;
    Thumbs* thumbs_;
};

} // namespace

MarginCard::MarginCard(PreviewModel& model, const PadNote& note, CardOptions options, QWidget* parent)
    : Arranged(parent), model_(model), note_(note), cardOptions_(options),
      settled_(!PageMemory::isArriving(note.id)), unfolded_(PageMemory::isUnfolded(note.id)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The parts must exist before the setters below, which use them at once.
    build();
    // The screenshot mode opens cards as they would look once on screen.
    if (cardOptions_.startsUnfolded) setUnfolded(true);
    if (cardOptions_.showsReasons && note_.vote == false) setPickingReason(true);
    // The card is not visible yet, so this only installs the transparent effect; showEvent()
    // starts the fade.
    if (!settled_) setJustArrived(true);

    // Whether the share mark and the failed line show depends on the model and the log as well as
    // the note, so changes there refresh the card without a setNote().
    connect(&model_, &PreviewModel::sharingChanged, this, &MarginCard::refreshShare);
    connect(&model_, &PreviewModel::callsChanged, this, &MarginCard::refreshShare);
    connect(&model_.notebookLog(), &NotebookLog::callChanged, this, &MarginCard::refreshShare);
}

MarginCard::~MarginCard() = default;

void MarginCard::build() {
    foldBox_ = new FoldBox(unfolded_, this);
    connect(foldBox_, &QAbstractButton::clicked, this, [this] { setUnfolded(!unfolded_); });

    title_ = new InkText;
    connect(title_, &QAbstractButton::clicked, this, [this] {
        // The connection stays for the card's lifetime while the note may change, so foldability
        // is checked at each click.
        if (foldable()) setUnfolded(!unfolded_);
    });
    shareMark_ = new ShareMark(model_, note_);
    thumbs_ = new Thumbs(model_, note_, [this](bool picking) { setPickingReason(picking); });
    // The row takes over the three parts made above without a parent.
    titleRow_ = new TitleRow(title_, shareMark_, thumbs_);

    column_ = new StackColumn(3, this);
    column_->add(titleRow_);
    body_ = new PadMarkdown(QString(), 13.5, Paper::faint, Paper::accent);
    column_->add(body_);
    sources_ = new StackColumn(3);
    column_->add(sources_);
    optionsList_ = new OptionsList(note_.options);
    column_->add(optionsList_, 1);
    links_ = new FlowRow(12);
    column_->add(links_);
    actions_ = new StackColumn(2);
    column_->add(actions_, 2);
    failedShare_ = new PencilLine(QString(), Paper::alert);
    // The lambda reads note_ at the click, so a retry shares the current note, not the one the
    // card was built with.
    connect(failedShare_, &QAbstractButton::clicked, this, [this] { model_.share(note_); });
    column_->add(failedShare_);
    reasons_ = new ReasonsRow(model_, note_, [this] { setPickingReason(false); });
    column_->add(reasons_, 2);
    // Matches the initial pickingReason_; setPickingReason(false) would return early and leave the
    // row as it is.
    reasons_->setVisible(false);

    // Comparing with an empty note makes each list that has entries count as changed, so it is
    // filled.
    rebuildLists(PadNote());
    refreshTitle();
    refreshBody();
    refreshShare();
}

bool MarginCard::foldable() const {
    return CardRules::foldable(note_.body);
}

void MarginCard::setNote(const PadNote& note) {
    // An equal note costs no rebuild and no new layout.
    if (note == note_) return;
    // note_ is replaced first because the refresh methods read it; the old note is kept only for
    // rebuildLists() to compare with.
    const PadNote previous = std::exchange(note_, note);
    shareMark_->setNote(note_);
    thumbs_->setNote(note_);
    reasons_->setNote(note_);
    optionsList_->setOptions(note_.options);
    rebuildLists(previous);
    refreshTitle();
    refreshBody();
    refreshShare();
}

// Recreates the widgets of a list only when that list changed; otherwise the links and actions
// stay and just receive the new note. Going from two links to three replaces the whole row with
// three new widgets. The visibility of the sources is left to refreshBody(), because it also
// depends on the fold.
void MarginCard::rebuildLists(const PadNote& previous) {
    optionsList_->setVisible(!note_.options.isEmpty());
    if (note_.sources != previous.sources) {
        sources_->removeAll();
        for (const QString& source : note_.sources) {
            auto* line = new InkText;
            line->setStyled(MarkdownBlocks::inlineStyles(source), avenirFont(12), Paper::faint,
                            Paper::accent);
            sources_->add(line);
        }
    }
    if (note_.links != previous.links) {
        links_->removeAll();
        for (const PadLink& link : note_.links)
            links_->add(new SeeLink(model_, note_, link));
    } else {
        for (SeeLink* link : links())
            link->setNote(note_);
    }
    links_->setVisible(!note_.links.isEmpty());
    if (note_.actions != previous.actions) {
        actions_->removeAll();
        for (int i = 0; i < note_.actions.size(); ++i)
            actions_->add(new SuggestedAction(model_, note_, i, note_.actions[i], unfolded_));
    } else {
        for (SuggestedAction* action : actions())
            action->setNote(note_, unfolded_);
    }
    actions_->setVisible(!note_.actions.isEmpty());
}

// Changes margins and visibility but does not lay out: its callers follow it with refreshBody(),
// whose relayout() covers both.
void MarginCard::refreshTitle() {
    title_->setPlain(note_.title, avenirFont(14.5, QFont::DemiBold), note_.alert ? Paper::alert : Paper::ink);
    const bool folds = foldable();
    title_->setClickable(folds);
    title_->setToolTip(folds ? CardRules::foldHelp(unfolded_) : QString());
    foldBox_->setVisible(folds);
    foldBox_->setOpen(unfolded_);
    // The cloud sits behind the text column, inset so the text keeps its place.
    column_->setContentsMargins(note_.alert ? QMargins(alertInsetX, alertInsetY, alertInsetX, alertInsetY)
                                            : QMargins());
}

void MarginCard::refreshBody() {
    body_->setText(unfolded_ ? note_.body : CardRules::lead(note_.body));
    body_->setVisible(!body_->text().trimmed().isEmpty());
    sources_->setVisible(unfolded_ && !note_.sources.isEmpty());
    // The actions are told of the fold too, since setUnfolded() does not run rebuildLists().
    for (SuggestedAction* action : actions())
        action->setNote(note_, unfolded_);
    relayout();
}

void MarginCard::refreshShare() {
    const bool canShare = model_.canShare();
    shareMark_->setVisible(CardRules::showsShareMark(note_, canShare));
    shareMark_->refresh();
    const auto failed = CardRules::failedShareLine(note_, model_.sharing().contains(note_.id));
    failedShare_->setVisible(failed.has_value());
    if (failed) failedShare_->setLine(*failed, Paper::alert);
    // Hiding or showing the mark or the failed line changes the title's room and the card's
    // height.
    relayout();
}

void MarginCard::setUnfolded(bool unfolded) {
    if (unfolded_ == unfolded) return;
    // The height on screen must be read before the parts change. During a running animation it is
    // the height reached so far, so folding back continues from there.
    const int from = height();
    unfolded_ = unfolded;
    // The constructor reads this back, so a new card for the same note opens the same way.
    PageMemory::setUnfolded(note_.id, unfolded_);
    refreshTitle();
    refreshBody();
    animateHeight(from);
}

void MarginCard::setPickingReason(bool picking) {
    if (pickingReason_ == picking) return;
    const int from = height();
    pickingReason_ = picking;
    reasons_->setVisible(picking);
    // Needed before animateHeight(), so that the parts already stand in their final places.
    relayout();
    animateHeight(from);
}

// Expects the parts to be in their new state already, and `from` to be the height before it. A
// card that is not visible takes its new height without easing.
void MarginCard::animateHeight(int from) {
    if (!isVisible()) return;
    // Stopping comes before the equality check below; otherwise an animation could run on towards
    // an outdated height.
    if (heightAnimation_) heightAnimation_->stop();
    // Asks frames() directly, because heightForWidth() can answer with an animated value.
    const int to = frames(width()).height;
    if (from == to) return;
    if (!heightAnimation_) {
        heightAnimation_ = new QVariantAnimation(this);
        heightAnimation_->setDuration(200);
        heightAnimation_->setEasingCurve(QEasingCurve::OutQuad);
        // Each step makes the parent ask for the height again: from 60 to 140, the answers climb
        // between these two over 200 ms.
        connect(heightAnimation_, &QVariantAnimation::valueChanged, this, [this] { updateGeometry(); });
        // By now the animation no longer counts as running, so this last query gets the height
        // from frames().
        connect(heightAnimation_, &QVariantAnimation::finished, this, [this] { updateGeometry(); });
    }
    heightAnimation_->setStartValue(from);
    heightAnimation_->setEndValue(to);
    heightAnimation_->start();
    updateGeometry();
}

QList<SeeLink*> MarginCard::links() const {
    return links_->findChildren<SeeLink*>(Qt::FindDirectChildrenOnly);
}

QList<SuggestedAction*> MarginCard::actions() const {
    QList<SuggestedAction*> result;
    // The cast relies on rebuildLists() putting nothing but SuggestedAction widgets into this
    // column.
    for (QWidget* item : actions_->items())
        result.append(static_cast<SuggestedAction*>(item));
    return result;
}

QList<InkText*> MarginCard::sources() const {
    QList<InkText*> result;
    // As above, the column must hold only the InkText lines added by rebuildLists().
    for (QWidget* item : sources_->items())
        result.append(static_cast<InkText*>(item));
    return result;
}

MarginCard::Frames MarginCard::frames(int width) const {
    const bool alert = note_.alert;
    const int top = rowInset + (alert ? cloudReach : 0);
    // An alert's column starts 8 further left and its contents margin gives the 8 back, so the
    // text begins at 36 either way: 19 + 17, or 28 + 8. At a width of 320 an alert's column is 320
    // - 28 - 4 = 288 wide, another card's 284.
    const int left = marginWidth + gap - (alert ? alertInsetX : 0);
    const int columnWidth = std::max(0, width - left - (alert ? cloudReach : 0));
    const int columnHeight = column_->heightForWidth(columnWidth);
    const qreal columnBase = column_->firstBaseline(columnWidth);

    // The margin column: its items trailing-aligned in 19, 6 apart; its baseline is its first item's.
    struct Item {
        QSizeF size;
        qreal base;
        qreal shift;
    };
    QList<Item> items;
    // The mark's baseline lies one above its lower edge, at 12.
    if (alert) items.append({alertMarkSize, alertMarkSize.height() - 1, 0});
    if (foldable())
        items.append({QSizeF(foldBox_->sizeHint()), foldBox_->firstBaseline(0), alert ? 1.0 : 2.5});
    if (items.isEmpty()) items.append({QSizeF(1, 1), 1, 0}); // keeps the margin column in the row
    // Title and first margin item share a baseline. On an alert with a column baseline of 16, the
    // column stays at top 6 and the mark starts at 6 + 16 - 12 = 10; it ends at 23, and a fold box
    // follows at 29.
    const qreal base = std::max(columnBase, items.first().base);

    Frames f;
    f.column = QRect(left, top + int(std::round(base - columnBase)), columnWidth, columnHeight);
    qreal y = top + base - items.first().base;
    qreal bottom = y;
    for (int i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const QRectF frame(marginWidth - item.size.width() + item.shift, y, item.size.width(),
                           item.size.height());
        if (alert && i == 0) f.alertMark = frame;
        // The fold box is appended last, so it is the last item with or without an alert mark
        // before it.
        if (foldable() && i == items.size() - 1) f.foldBox = frame.toRect();
        bottom = frame.bottom();
        y = bottom + marginSpacing;
    }
    // The taller of the text and the margin decides. Rounding up keeps a fractional margin bottom
    // from being cut off, and the room added below mirrors `top`.
    f.height = std::max(f.column.bottom() + 1, int(std::ceil(bottom))) + rowInset + (alert ? cloudReach : 0);
    return f;
}

QSize MarginCard::sizeHint() const {
    const int width = 320;
    return {width, heightForWidth(width)};
}

int MarginCard::heightForWidth(int width) const {
    // While the height eases to its new value the parts are already in place; the card shows them as
    // its edge moves.
    if (heightAnimation_ && heightAnimation_->state() == QAbstractAnimation::Running &&
        width == this->width())
        return heightAnimation_->currentValue().toInt();
    // Other widths get the final height even during the animation, whose values hold only for the
    // current width.
    return frames(width).height;
}

void MarginCard::arrange() {
    const Frames f = frames(width());
    place(column_, f.column);
    // On a card that does not fold, f.foldBox is empty and the hidden box keeps its old place.
    if (foldable()) place(foldBox_, f.foldBox);
    // Kept for paintEvent(), which draws the mark and the cloud from these and measures nothing
    // itself.
    alertMark_ = f.alertMark;
    cloud_ = note_.alert ? QRectF(f.column) : QRectF();
    update();
}

void MarginCard::relayout() {
    // Placing the parts right away matters when the card's size stays the same, since no resize
    // would follow.
    arrange();
    updateGeometry();
}

// A parent paints before its children, so the cloud's fill lies behind the text.
void MarginCard::paintEvent(QPaintEvent*) {
    if (!note_.alert) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath cloud = RevisionCloud::path(cloud_, scallop);
    painter.fillPath(cloud, Paper::withOpacity(Paper::alert, 0.05));
    painter.strokePath(
        cloud, QPen(Paper::withOpacity(Paper::alert, 0.85), 1.2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));

    painter.strokePath(RevisionTriangle::path(alertMark_),
                       QPen(Paper::alert, 1.3, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.setFont(Fonts::dinCondensed(11));
    painter.setPen(Paper::alert);
    painter.drawText(alertMark_.translated(0, 2), Qt::AlignCenter, QStringLiteral("!"));
}

// With a null parent the caller must see to the menu's deletion. The entries use the card as their
// context, so they do nothing once it is gone. Whether sharing is offered is settled when the menu
// is made.
QMenu* MarginCard::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    DesktopWindow::useLightAppearance(menu);
    menu->addAction(QStringLiteral("Copy"), this,
                    [this] { Clipboard::shared().setText(CardRules::copyText(note_)); });
    if (CardRules::offersShare(note_, model_.canShare()))
        menu->addAction(QStringLiteral("Share with the Call"), this, [this] { model_.share(note_); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), this, [this] { model_.notebookLog().remove(note_); });
    return menu;
}

void MarginCard::contextMenuEvent(QContextMenuEvent* event) {
    // The menu is not the card's child: "Delete" may end with the page removing this card.
    QMenu* menu = makeMenu(nullptr);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so this handler is no longer running when "Delete" is chosen.
    menu->popup(event->globalPos());
}

void MarginCard::showEvent(QShowEvent* event) {
    Arranged::showEvent(event);
    // A widget can be shown many times; only the first one may start the fade.
    if (appeared_) return;
    appeared_ = true;
    if (!settled_) fadeIn();
}

void MarginCard::setJustArrived(bool justArrived) {
    if (!justArrived) {
        if (QPropertyAnimation* running = std::exchange(fadeAnimation_, nullptr)) {
            running->stop();
            // This can run from the animation's own finished signal, so it must not be deleted on
            // the spot.
            running->deleteLater();
        }
        settled_ = true;
        // Removing the effect also deletes it, so fade_ must be cleared along with it.
        setGraphicsEffect(nullptr);
        fade_ = nullptr;
        return;
    }
    settled_ = false;
    if (!fade_) {
        fade_ = new QGraphicsOpacityEffect(this);
        fade_->setOpacity(0);
        setGraphicsEffect(fade_);
    }
    // A card already on screen gets no further show event to start the fade.
    if (isVisible()) fadeIn();
}

void MarginCard::fadeIn() {
    // The card is on screen: it no longer counts as just arrived, and fades in after 0.2 s over 0.45 s.
    PageMemory::settled(note_.id);
    // Without an effect there is nothing to fade, and a second call must not start a second
    // animation.
    if (!fade_ || fadeAnimation_) return;
    fadeAnimation_ = new QPropertyAnimation(fade_, "opacity", this);
    fadeAnimation_->setStartValue(0.0);
    fadeAnimation_->setEndValue(1.0);
    fadeAnimation_->setDuration(450);
    fadeAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fadeAnimation_, &QPropertyAnimation::finished, this, [this] { setJustArrived(false); });
    // With the animation as context, the delayed start is dropped if the animation is deleted
    // first.
    QTimer::singleShot(200, fadeAnimation_, [animation = fadeAnimation_] { animation->start(); });
}
