/*
 * Builds the page's fixed parts once and then brings them up to date in refresh(), which runs on
 * each change of the transcript, the recap or the state behind the kicker. refresh() reads
 * everything again from the models and leaves it to the parts to skip what is unchanged. Scrolling
 * is a separate concern: a request sets a pin, and followPin() repeats it while the layout
 * settles. A summary sends the page to its top, new lines without one to its end.
 */
#include "ui/transcript/TranscriptView.h"

#include "model/AgentWatch.h"
#include "model/HeaderStatus.h"
#include "model/PreviewModel.h"
#include "ui/Theme.h"
#include "ui/paper/Fonts.h"
#include "ui/transcript/FaceStack.h"
#include "ui/transcript/ScriptText.h"
#include "ui/transcript/ScriptTurn.h"
#include "ui/transcript/SummaryList.h"
#include "voice/CallTranscript.h"
#include "voice/Recap.h"

#include <QAction>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

const QColor TranscriptView::page{43, 38, 52};

namespace {

QFont spaced(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

QWidget* marker(const QString& name, QWidget* parent) {
    auto* made = new QWidget(parent);
    made->setObjectName(name);
    made->setFixedHeight(1);
    return made;
}

// A 1 px rule across the column.
class Rule : public QWidget {
public:
    Rule(const QColor& color, QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        // The fill uses the palette's Window colour, so the rule needs no painting code.
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
    }
};

} // namespace

TranscriptView::TranscriptView(PreviewModel& model, CallTranscript& transcript, QWidget* parent)
    : QScrollArea(parent), model_(model), transcript_(transcript) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, page);
    palette.setColor(QPalette::Base, page);
    setPalette(palette);
    setAutoFillBackground(true);
    viewport()->setAutoFillBackground(true);
    // The scroll indicator stays visible, in the page's own dark shades rather than the desktop's.
    QPalette bar = palette;
    bar.setColor(QPalette::Button, Theme::bg2);
    bar.setColor(QPalette::Light, Theme::border);
    bar.setColor(QPalette::Midlight, Theme::border);
    bar.setColor(QPalette::Mid, Theme::border);
    bar.setColor(QPalette::Dark, page);
    bar.setColor(QPalette::Shadow, page);
    verticalScrollBar()->setPalette(bar);

    // Has no parent until setWidget() below, which makes the scroll area its owner.
    auto* sheet = new QWidget;
    sheet->setAutoFillBackground(true);
    sheet->setPalette(palette);
    auto* across = new QHBoxLayout(sheet);
    across->setContentsMargins(0, 0, 0, 0);
    // With stretches of 1, 1000 and 1 the column gets nearly all the width until it reaches
    // columnWidth; beyond that the two sides share the rest equally and keep it centred.
    across->addStretch(1);
    column_ = new QWidget(sheet);
    column_->setMaximumWidth(columnWidth);
    column_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    across->addWidget(column_, 1000);
    across->addStretch(1);
    buildColumn(column_);
    setWidget(sheet);

    // Each scroll request restarts this timer, so a pin ends pinMs after the latest request and
    // the reader can then scroll freely.
    pinTimer_.setSingleShot(true);
    pinTimer_.setInterval(pinMs);
    connect(&pinTimer_, &QTimer::timeout, this, [this] { pinned_ = Pin::None; });
    // The range changes whenever the page's height or the viewport's does, which is when a pinned
    // position has to be set again.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TranscriptView::followPin);
    // The labels take no keyboard focus, so the page answers Copy for the one selected in last.
    auto* copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, [] { ScriptText::copySelection(); });
    addAction(copy);
    connect(&transcript_, &CallTranscript::changed, this, &TranscriptView::refresh);
    connect(&model_.recap(), &Recap::changed, this, &TranscriptView::refresh);
    // What the kicker's live state stands on.
    connect(&model_, &PreviewModel::callsChanged, this, &TranscriptView::refresh);
    connect(&model_, &PreviewModel::claudeMissingChanged, this, &TranscriptView::refresh);
    connect(&model_.agentWatch(), &AgentWatch::bootChanged, this, &TranscriptView::refresh);
    connect(&model_.agentWatch(), &AgentWatch::bootIsStagedChanged, this, &TranscriptView::refresh);
    // Fills the labels, which buildColumn() left empty, without waiting for a first signal.
    refresh();
}

// Adds the parts from top to bottom, mostly as empty labels for refresh() to fill. The summary has
// no widget here, only a remembered position, as it comes and goes.
void TranscriptView::buildColumn(QWidget* column) {
    columnLayout_ = new QVBoxLayout(column);
    columnLayout_->setContentsMargins(sidePadding, 0, sidePadding, 40);
    columnLayout_->setSpacing(0);
    top_ = marker("top", column);
    columnLayout_->addWidget(top_);
    columnLayout_->addSpacing(kickerTop);

    auto* kicker = new QHBoxLayout;
    kicker->setSpacing(8);
    const QFont kickerFont = spaced(Fonts::system(11, QFont::DemiBold), 1.4);
    kickerLabel_ = ScriptText::label({}, kickerFont, Theme::privateAmber, column, 0, false);
    kickerParts_ = ScriptText::label({}, kickerFont, Theme::muted, column, 0, false);
    kicker->addWidget(kickerLabel_, 0, Qt::AlignVCenter);
    kicker->addWidget(kickerParts_, 0, Qt::AlignVCenter);
    kicker->addStretch(1);
    columnLayout_->addLayout(kicker);

    columnLayout_->addSpacing(14);
    title_ = ScriptText::label({}, Fonts::serif(30, QFont::Medium), Theme::text, column, 2, true, true);
    columnLayout_->addWidget(title_);
    columnLayout_->addSpacing(16);

    auto* byline = new QHBoxLayout;
    byline->setSpacing(12);
    faces_ = new FaceStack(page, column);
    names_ = ScriptText::label({}, Fonts::system(12.5), Theme::muted, column, 0, true);
    // At most two lines of names.
    names_->setMaximumHeight(qCeil(2 * QFontMetricsF(names_->font()).lineSpacing()));
    byline->addWidget(faces_, 0, Qt::AlignVCenter);
    byline->addWidget(names_, 1, Qt::AlignVCenter);
    columnLayout_->addLayout(byline);
    columnLayout_->addSpacing(22);
    columnLayout_->addWidget(new Rule(ScriptText::faded(Theme::border, 0.6), column));
    // Counts layout items, spacings and nested layouts included, which makes it 9 here.
    // showSummary() inserts right below the rule, so whatever belongs above the summary must be
    // added before this line.
    summaryIndex_ = columnLayout_->count();

    columnLayout_->addSpacing(30);
    auto* ornament = ScriptText::label(QString::fromUtf8("\u2726   \u2726   \u2726"), Fonts::system(13),
                                       Theme::border, column, 0, false);
    ornament->setAlignment(Qt::AlignHCenter);
    columnLayout_->addWidget(ornament);
    columnLayout_->addSpacing(22);

    auto* section = new QHBoxLayout;
    section->addWidget(ScriptText::label("THE CONVERSATION", spaced(Fonts::system(11, QFont::DemiBold), 1.5),
                                         Theme::muted, column, 0, false),
                       0, Qt::AlignBottom);
    section->addStretch(1);
    count_ = ScriptText::label({}, Fonts::system(11, QFont::Medium), Theme::muted, column, 0, false);
    section->addWidget(count_, 0, Qt::AlignBottom);
    columnLayout_->addLayout(section);
    columnLayout_->addSpacing(16);

    status_ = ScriptText::label({}, Fonts::serif(15, QFont::Normal, true), Theme::muted, column, 0, true);
    columnLayout_->addWidget(status_);
    turnsLayout_ = new QVBoxLayout;
    turnsLayout_->setSpacing(14);
    columnLayout_->addLayout(turnsLayout_);
    end_ = marker("end", column);
    columnLayout_->addWidget(end_);
    // Takes the spare height of a short page, so the parts above aren't spread apart.
    columnLayout_->addStretch(1);
}

// Depends on the current time as well as on the model, so it is worked out anew at each refresh
// instead of being stored.
bool TranscriptView::live() const {
    return HeaderStatus::agentState(HeaderStatus::inputs(model_), QDateTime::currentDateTimeUtc()) ==
           HeaderStatus::AgentState::Listening;
}

// The order matters at the end: the summary and the turns are in place before the line count
// decides about scrolling, since that decision looks at summary_.
void TranscriptView::refresh() {
    const QList<CallTranscriptLine>& lines = transcript_.lines();
    const QList<TranscriptPage::Turn> turns = TranscriptPage::runs(lines);

    const TranscriptPage::Kicker kicker = TranscriptPage::kicker(lines, live());
    ScriptText::setText(kickerLabel_, kicker.label);
    ScriptText::setText(kickerParts_, kicker.parts.isEmpty() ? QString() : "· " + kicker.parts);
    kickerParts_->setVisible(!kicker.parts.isEmpty());
    ScriptText::setText(title_, transcript_.title().value_or(QStringLiteral("The conversation so far")));

    const QList<TranscriptPage::Speaker> speakers = TranscriptPage::speakers(lines);
    QList<Subject> subjects;
    for (const TranscriptPage::Speaker& speaker : speakers)
        subjects << speakerSubject(speaker.userId, speaker.name);
    faces_->setSubjects(subjects);
    faces_->setVisible(!subjects.isEmpty());
    ScriptText::setText(names_, TranscriptPage::names(speakers));

    showSummary();
    ScriptText::setText(count_, "From the top · " + QString::number(lines.size()) + " lines");
    // A problem comes before the other two messages, but it too is shown only while there are no
    // turns; once there are some, the status line is hidden.
    if (turns.isEmpty()) {
        ScriptText::setText(status_,
                            transcript_.problem()
                                ? *transcript_.problem()
                                : (transcript_.loaded() ? QStringLiteral("Nothing has been said yet.")
                                                        : QStringLiteral("Reading the transcript…")));
    }
    status_->setVisible(turns.isEmpty());
    showTurns(turns);

    // Only a changed number of lines moves the page. A refresh for a new title or a changed live
    // state leaves the reader where they are, and so do new lines while a summary is shown.
    if (lines.size() != lineCount_) {
        lineCount_ = lines.size();
        if (!summary_) scrollToEnd();
    }
}

// Creates, updates or removes the summary to match the recap. It needs both the transcript's
// consent and an existing summary.
void TranscriptView::showSummary() {
    const auto& summary = model_.recap().summary();
    const bool shown = transcript_.showsSummary() && summary;
    if (!shown) {
        // Deleting the widget also takes it out of the column's layout, and deleting null does
        // nothing, so this may run on each refresh without a summary.
        delete summary_;
        summary_ = nullptr;
        // Forgotten so that the same summary, when shown again, counts as new and brings the page
        // to its top.
        summaryAt_.reset();
        return;
    }
    if (summary_) {
        summary_->set(model_.recap().span(), summary->body, summary->at);
    } else {
        summary_ = new SummaryList(model_.recap().span(), summary->body, summary->at, column_);
        columnLayout_->insertWidget(summaryIndex_, summary_);
    }
    // The time identifies a summary: a refresh with the same one doesn't scroll again.
    if (summaryAt_ != summary->at) {
        summaryAt_ = summary->at;
        // Waits for the event loop, by when refresh() has placed the turns too. With `this` as
        // context the call is dropped if the view is gone.
        QTimer::singleShot(0, this, &TranscriptView::scrollToTop);
    }
}

void TranscriptView::showTurns(const QList<TranscriptPage::Turn>& turns) {
    // Rows are kept per position: a new line usually changes only the last turn or adds one.
    for (qsizetype i = 0; i < turns.size(); ++i) {
        if (i < rows_.size()) {
            rows_[i]->setTurn(turns.at(i));
            continue;
        }
        auto* row = new ScriptTurn(turns.at(i), column_);
        turnsLayout_->addWidget(row);
        rows_.append(row);
    }
    // Surplus rows go from the end: with five rows and three turns, the first three were updated
    // above and the last two are deleted, which also removes them from turnsLayout_.
    while (rows_.size() > turns.size())
        delete rows_.takeLast();
}

// Each rule holds for a moment after it was asked for: rows wrap and settle over a few layout passes, and
// every pass that changes the page's height moves it again.
void TranscriptView::scrollToTop() {
    // Set before the bar moves, so that range changes from here on already follow the new pin.
    pinned_ = Pin::Top;
    pinTimer_.start();
    verticalScrollBar()->setValue(0);
}

void TranscriptView::scrollToEnd() {
    pinned_ = Pin::End;
    pinTimer_.start();
    // This maximum may still be that of the old layout; followPin() moves on to the new one when
    // the range changes.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Does nothing once the pin has run out, so later changes of height leave the reader's position
// alone.
void TranscriptView::followPin() {
    if (pinned_ == Pin::Top) verticalScrollBar()->setValue(0);
    if (pinned_ == Pin::End) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// Picks the starting position on the first show only; later shows keep the place the reader left.
// A pin set in the constructor may have run out by now, so the request is made again here.
void TranscriptView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    if (summaryAt_)
        QTimer::singleShot(0, this, &TranscriptView::scrollToTop);
    else
        scrollToEnd();
}

// Asks isHidden(), the label's own state, so the result is the same whether or not the window is
// on screen.
QString TranscriptView::kickerText() const {
    const QString parts = kickerParts_->isHidden() ? QString() : " " + kickerParts_->accessibleName();
    return kickerLabel_->accessibleName() + parts;
}

QString TranscriptView::titleText() const {
    return title_->accessibleName();
}

QString TranscriptView::namesText() const {
    return names_->accessibleName();
}

QString TranscriptView::countText() const {
    return count_->accessibleName();
}

QString TranscriptView::statusText() const {
    return status_->isHidden() ? QString() : status_->accessibleName();
}

// The list is a copy, but the rows still belong to the view: a later refresh with fewer turns
// deletes some of them, so the pointers shouldn't be kept.
QList<const ScriptTurn*> TranscriptView::turns() const {
    return {rows_.begin(), rows_.end()};
}

bool TranscriptView::showsTop() const {
    return verticalScrollBar()->value() == 0;
}

// A page that fits the viewport has a maximum of 0, so it shows its top and its end at once.
bool TranscriptView::showsEnd() const {
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}
