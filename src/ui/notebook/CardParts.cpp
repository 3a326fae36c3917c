/*
 * Builds and paints the small controls of a notebook card and turns clicks on them into calls to
 * the model or its log. Controls tied to a note hold a copy of it and work out their look from
 * that copy through CardRules, so a click does not restyle them directly. The look follows when
 * the owner passes the changed note to setNote(), or, for the share mark, when the model signals
 * that its running shares changed. A stale copy would therefore show the wrong state and also be
 * what the next click sends.
 */
#include "ui/notebook/CardParts.h"

#include "model/PreviewModel.h"
#include "notebook/CardRules.h"
#include "notebook/NotebookLog.h"
#include "platform/Opener.h"
#include "text/MarkdownBlocks.h"
#include "ui/notebook/MarkedLine.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/PencilButton.h"
#include "ui/paper/Symbols.h"
#include "ui/paper/WorkingDots.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <algorithm>

namespace {

// A symbol set in the system font at 11 is about 12 pixels high; it sits centred in its 16 by 16 frame.
constexpr qreal symbolSide = 12;

// Shared by the unlit thumbs and the share mark before posting, so that they look equally quiet
// side by side.
const QColor idleControl() {
    return Paper::withOpacity(Paper::faint, 0.55);
}

// Opens its own painter on the widget, so it may be called only from that widget's paintEvent()
// and not while another painter is active there.
void paintSymbol(QWidget& widget, const QString& name, const QColor& color) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(QPointF(), QSizeF(widget.size()));
    // In a 16 by 16 widget the centre is (8, 8), so the symbol covers 2 to 14 both ways.
    const QRectF area(frame.center() - QPointF(symbolSide / 2, symbolSide / 2),
                      QSizeF(symbolSide, symbolSide));
    Symbols::paint(painter, area, name, color);
}

// Working dots, 7 to the label, centred against each other.
class DotsLine : public Arranged {
public:
    // Takes over a label made without a parent; SuggestedAction keeps its own pointer to it to
    // change the text.
    DotsLine(InkText* label, QWidget* parent)
        : Arranged(parent), dots_(new WorkingDots(true, Paper::accent, 3, this)), label_(label) {
        label_->setParent(this);
    }
    QSize sizeHint() const override {
        const QSize dots = dots_->sizeHint();
        const QSize label = label_->sizeHint();
        return {dots.width() + gap + label.width(), std::max(dots.height(), label.height())};
    }
    // The label may wrap in the width the dots leave over, so the line can grow taller than its
    // size hint.
    int heightForWidth(int width) const override {
        return std::max(dots_->sizeHint().height(), label_->heightForWidth(labelWidth(width)));
    }
    void arrange() override {
        const QSize dots = dots_->sizeHint();
        const int labelHeight = label_->heightForWidth(labelWidth(width()));
        // Centres within the height the content needs, not the widget's own, so a taller widget
        // keeps the line at its top. With dots 10 high and a label 30 high, the dots sit at 10 and
        // the label at 0.
        const int height = std::max(dots.height(), labelHeight);
        place(dots_, QRect(0, (height - dots.height()) / 2, dots.width(), dots.height()));
        place(label_,
              QRect(dots.width() + gap, (height - labelHeight) / 2, labelWidth(width()), labelHeight));
    }

private:
    static constexpr int gap = 7;
    // Held at 0, as a width smaller than the dots and the gap would otherwise give the label a
    // negative one.
    int labelWidth(int width) const { return std::max(0, width - dots_->sizeHint().width() - gap); }

    WorkingDots* dots_;
    InkText* label_;
};

} // namespace

// MARK: share mark

ShareMark::ShareMark(PreviewModel& model, const PadNote& note, QWidget* parent)
    : QAbstractButton(parent), model_(model), note_(note),
      dots_(new WorkingDots(true, Paper::accent, 2.5, this)) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    dots_->setGeometry(0, 0, 16, 16);
    // Reads note_ at the time of the click, so the latest note from setNote() is shared and not
    // the one the mark was made with.
    connect(this, &QAbstractButton::clicked, this, [this] { model_.share(note_); });
    connect(&model_, &PreviewModel::sharingChanged, this, &ShareMark::refresh);
    // Shares may already be running when the mark is made, and no signal would tell it about
    // those.
    refresh();
}

void ShareMark::setNote(const PadNote& note) {
    note_ = note;
    refresh();
}

// Asked of the model each time instead of being stored, so the paint, the tooltip and the enabled
// state cannot disagree with it.
bool ShareMark::sharing() const {
    return model_.sharing().contains(note_.id);
}

QString ShareMark::help() const {
    return CardRules::shareHelp(CardRules::sharePosted(note_), sharing());
}

// Brings dots, clickability and tooltip in line with the model. It runs for changes to other
// cards' shares as well, which is harmless because it looks up just this note's id.
void ShareMark::refresh() {
    const bool running = sharing();
    dots_->setVisible(running);
    // Disabled both while a share runs and after it was posted, so a second click cannot send the
    // card twice.
    setEnabled(!running && !CardRules::sharePosted(note_));
    setToolTip(help());
    setAccessibleName(help());
    update();
}

void ShareMark::paintEvent(QPaintEvent*) {
    if (sharing()) return; // the working dots show instead
    const bool posted = CardRules::sharePosted(note_);
    paintSymbol(*this,
                posted ? QStringLiteral("square.and.arrow.up.fill") : QStringLiteral("square.and.arrow.up"),
                posted ? Paper::tick : idleControl());
}

// MARK: thumbs

ThumbButton::ThumbButton(const QString& symbol, const QColor& litColor, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), litColor_(litColor) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ThumbButton::setLit(bool lit, const QString& help) {
    lit_ = lit;
    setToolTip(help);
    // The button has no text of its own, so the help also serves as its name for assistive tools.
    setAccessibleName(help);
    update();
}

void ThumbButton::paintEvent(QPaintEvent*) {
    paintSymbol(*this, lit_ ? symbol_ + QStringLiteral(".fill") : symbol_, lit_ ? litColor_ : idleControl());
}

Thumbs::Thumbs(PreviewModel& model, const PadNote& note, std::function<void(bool)> picking, QWidget* parent)
    : QWidget(parent), model_(model), note_(note), picking_(std::move(picking)),
      up_(new ThumbButton(QStringLiteral("hand.thumbsup"), Paper::tick, this)),
      down_(new ThumbButton(QStringLiteral("hand.thumbsdown"), Paper::alert, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    up_->setGeometry(0, 0, 16, 16);
    // 16 for the first thumb plus the gap of 7 gives 23; this one ends at 39, the width in the
    // size hint.
    down_->setGeometry(23, 0, 16, 16);
    connect(up_, &QAbstractButton::clicked, this, [this] { click(true); });
    connect(down_, &QAbstractButton::clicked, this, [this] { click(false); });
    // Sets the lit state and the help texts, which the buttons do not have when they are made.
    setNote(note);
}

void Thumbs::setNote(const PadNote& note) {
    note_ = note;
    using CardRules::Thumb;
    up_->setLit(CardRules::thumbLit(note_, Thumb::Up), CardRules::thumbHelp(note_, Thumb::Up));
    down_->setLit(CardRules::thumbLit(note_, Thumb::Down), CardRules::thumbHelp(note_, Thumb::Down));
}

// The note's present vote and the clicked thumb together decide the new vote and whether the
// reasons row shows. The log gets a local copy, so a setNote() that arrives during the call cannot
// change the note it is working with.
void Thumbs::click(bool up) {
    const CardRules::ThumbClick outcome =
        CardRules::thumbClick(note_.vote, up ? CardRules::Thumb::Up : CardRules::Thumb::Down);
    // The row goes before the vote and comes after it, as the vote may redraw the card at once.
    const PadNote card = note_;
    if (!outcome.picking && picking_) picking_(false);
    // Cast before a reason is known; a button in the reasons row then votes a second time with its
    // value.
    model_.notebookLog().vote(card, outcome.vote, QString(), QStringLiteral("thumb"));
    if (outcome.picking && picking_) picking_(true);
}

// MARK: reasons row

ReasonsRow::ReasonsRow(PreviewModel& model, const PadNote& note, std::function<void()> done, QWidget* parent)
    : FlowRow(10, parent), model_(model), note_(note) {
    auto* why = new InkText;
    why->setPlain(QStringLiteral("why?"), avenirFont(12, QFont::Medium), Paper::ink);
    add(why);
    for (const CardRules::Reason& reason : CardRules::reasons()) {
        auto* button = new PencilButton(reason.buttonTitle(), false, Paper::faint);
        // The reason's value is captured by copy, since the loop variable is gone by the time of a
        // click. The note is read through this instead, so a later setNote() counts.
        connect(button, &QAbstractButton::clicked, this, [this, value = reason.value, done] {
            model_.notebookLog().vote(note_, false, value, QStringLiteral("thumb"));
            if (done) done();
        });
        add(button);
    }
    auto* skip = new PencilButton(QStringLiteral("skip"), false, Paper::faint);
    // Skipping casts no vote, so the one made by the thumb stands without a reason.
    connect(skip, &QAbstractButton::clicked, this, [done] {
        if (done) done();
    });
    add(skip);
}

// MARK: links

SeeLink::SeeLink(PreviewModel& model, const PadNote& note, const PadLink& link, QWidget* parent)
    : InkText(parent), model_(model), note_(note), link_(link) {
    const QString see = QStringLiteral("see ");
    QTextCharFormat seeFormat;
    seeFormat.setForeground(Paper::faint);
    QTextCharFormat titleFormat;
    titleFormat.setForeground(Paper::accent);
    titleFormat.setFontUnderline(true);
    titleFormat.setUnderlineColor(Paper::withOpacity(Paper::accent, 0.5));
    // The ranges are a start and a length in characters. For the title "Plan" the first covers 0
    // to 3 and the second starts at 4 with length 4, so only the title is underlined.
    ink().setText(see + link.title, avenirFont(12, QFont::Medium), Paper::faint,
                  {{0, int(see.size()), seeFormat}, {int(see.size()), int(link.title.size()), titleFormat}});
    setClickable(true);
    setToolTip(link.url);
    connect(this, &QAbstractButton::clicked, this, &SeeLink::follow);
}

void SeeLink::follow() {
    // Strict mode leaves a malformed address as an invalid QUrl, where the default mode would try
    // to mend it.
    const QUrl url(link_.url, QUrl::StrictMode);
    // Only web pages open from a card's link; anything else the agent wrote is left alone.
    if (CardRules::isWebPage(url)) Opener::shared().open(url);
    // Follows the click itself, so the vote is inferred even when the address was not opened.
    model_.inferVote(note_, QStringLiteral("link"));
}

// MARK: suggested action

SuggestedAction::SuggestedAction(PreviewModel& model, const PadNote& note, int index, const PadAction& action,
                                 bool unfolded, QWidget* parent)
    : StackColumn(2, parent), model_(model), note_(note), index_(index), action_(action), row_(new InkText),
      runningLabel_(new InkText), prompt_(new InkText) {
    setContentsMargins(0, 1, 0, 1);
    // Has to come before showState(), which shows or hides this line.
    running_ = new DotsLine(runningLabel_, this);
    // The order of adding is the order in the column. The row and the running line stand for the
    // same thing, and showState() shows just one of them at a time.
    add(row_);
    add(running_);
    add(prompt_);
    prompt_->setPlain(action_.prompt, avenirFont(12), Paper::faint);
    connect(row_, &QAbstractButton::clicked, this, [this] { model_.perform(note_, index_); });
    showState(CardRules::actionState(note_, index_), unfolded);
}

// Only the action's state is read anew. The label, prompt and index stay those given at
// construction, so a card whose actions themselves changed needs new widgets.
void SuggestedAction::setNote(const PadNote& note, bool unfolded) {
    note_ = note;
    showState(CardRules::actionState(note_, index_), unfolded);
}

// No state means the action has not run. Of the phases, Running and Done are tested by name and
// whatever remains is treated as a failure. The same row widget serves three of these cases, so
// each sets text, clickability and tooltip afresh.
void SuggestedAction::showState(const std::optional<PadActionState>& state, bool unfolded) {
    const QFont font = avenirFont(13.5, QFont::Medium);
    const QString text = CardRules::actionRowText(action_, state);
    const bool isRunning = state && state->phase == PadActionState::Phase::Running;
    row_->setVisible(!isRunning);
    running_->setVisible(isRunning);
    if (isRunning) {
        runningLabel_->setPlain(text, font, Paper::faint);
    } else if (!state) {
        row_->setPlain(text, font, Paper::accent);
        row_->setClickable(true, true);
        row_->setToolTip(CardRules::actionHelp(action_));
    } else if (state->phase == PadActionState::Phase::Done) {
        row_->setPlain(text, font, Paper::tick);
        // A finished action takes no more clicks, so it cannot be run again from here.
        row_->setClickable(false);
        row_->setToolTip(QString());
    } else {
        row_->setPlain(text, font, Paper::alert);
        // Still clickable, so a click after a failure goes to perform() again with the same index.
        row_->setClickable(true);
        row_->setToolTip(QString());
    }
    prompt_->setVisible(CardRules::showsPrompt(action_, state, unfolded));
    // New text or visibility changes the heights in the column. The children are placed again at
    // the present size, then the parent is told that this widget may want another one.
    arrange();
    updateGeometry();
}

// MARK: fold box

FoldBox::FoldBox(bool open, QWidget* parent) : QAbstractButton(parent), open_(open) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOpen(open);
}

// A click does not turn the box by itself: whoever handles the click has to call this with the new
// state.
void FoldBox::setOpen(bool open) {
    open_ = open;
    setToolTip(CardRules::foldHelp(open_));
    setAccessibleName(CardRules::foldHelp(open_));
    update();
}

void FoldBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = hovering_ ? Paper::ink : Paper::withOpacity(Paper::faint, 0.5);
    // The 9 by 9 drawing inset 4 in the 17 by 17 button, itself inset by 0.75.
    const QRectF box = QRectF(4, 4, 9, 9).adjusted(0.75, 0.75, -0.75, -0.75);
    // The box runs from 4.75 to 12.25 both ways, with its centre at 8.5.
    QPen frame(color, 0.8);
    painter.setPen(frame);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 1.5, 1.5);
    QPen bar(color, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    painter.setPen(bar);
    // From 6.95 to 10.05, as each end stays 2.2 short of the frame.
    painter.drawLine(QPointF(box.left() + 2.2, box.center().y()),
                     QPointF(box.right() - 2.2, box.center().y()));
    // The upright stroke makes a plus of the minus.
    if (!open_)
        painter.drawLine(QPointF(box.center().x(), box.top() + 2.2),
                         QPointF(box.center().x(), box.bottom() - 2.2));
}

void FoldBox::enterEvent(QEnterEvent* event) {
    // The colour depends on this flag, so a repaint has to be asked for whenever it changes.
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void FoldBox::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// MARK: options

namespace {

// Puts the whole list into one wrapping text behind a single mark: "fast" and "small" become
// "fast; small". An empty list would leave a bare mark, so optionView() does not call this for
// one.
MarkedLine* points(const QString& mark, const QStringList& items) {
    auto* line = new MarkedLine(10, 6, 16);
    line->mark()->setPlain(mark, avenirFont(12.5, QFont::Medium), Paper::faint);
    line->text()->setPlain(items.join(QStringLiteral("; ")), avenirFont(12.5), Paper::faint);
    return line;
}

// An option that is neither chosen nor dropped gets the dash of a dropped one, but keeps the ink
// colour and is not struck through.
QWidget* optionView(const PadOption& option) {
    const bool chosen = option.state == PadOption::State::Chosen;
    const bool dropped = option.state == PadOption::State::Dropped;
    auto* view = new StackColumn(2);
    auto* name = new MarkedLine(10, 6);
    name->mark()->setPlain(chosen ? QStringLiteral("✓") : QStringLiteral("–"),
                           avenirFont(13.5, QFont::DemiBold), chosen ? Paper::tick : Paper::faint);
    // Stays empty unless the option was dropped, and then holds one range over the full name.
    InkLayout::Formats struck;
    if (dropped) {
        QTextCharFormat strikeOut;
        strikeOut.setFontStrikeOut(true);
        struck.append({0, int(option.name.size()), strikeOut});
    }
    name->text()->ink().setText(option.name, avenirFont(13.5, chosen ? QFont::DemiBold : QFont::Medium),
                                dropped ? Paper::faint : Paper::ink, struck);
    // The text went straight into the label's ink and not through setPlain(), so the label is told
    // of the change here.
    name->text()->changed();
    view->add(name);
    if (!dropped) {
        if (!option.pros.isEmpty()) view->add(points(QStringLiteral("+"), option.pros));
        if (!option.cons.isEmpty()) view->add(points(QStringLiteral("−"), option.cons));
    }
    return view;
}

} // namespace

OptionsList::OptionsList(const QList<PadOption>& options, QWidget* parent)
    : StackColumn(7, parent), options_(options) {
    build();
}

void OptionsList::setOptions(const QList<PadOption>& options) {
    // An equal list keeps the present rows; otherwise they would be thrown away and made again for
    // nothing.
    if (options == options_) return;
    options_ = options;
    build();
}

void OptionsList::build() {
    // Without this the new rows would be added below the old ones. On the first call, from the
    // constructor, there is nothing to remove.
    removeAll();
    for (const PadOption& option : std::as_const(options_))
        add(optionView(option));
}

// MARK: pencil line

PencilLine::PencilLine(const QString& text, const QColor& color, QWidget* parent) : InkText(parent) {
    setLine(text, color);
    setClickable(true);
}

// Can be called again at any time to change text and colour; clickability is set once in the
// constructor and is not touched here.
void PencilLine::setLine(const QString& text, const QColor& color) {
    setPlain(text, avenirFont(13.5, QFont::Medium), color);
}
