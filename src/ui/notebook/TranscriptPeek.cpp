/*
 * Turns the model's recent spoken lines into a scrolling list of speaker turns. refresh() runs the
 * chain: shownLines() picks the lines, rows() groups them with turns() and adds short names and
 * colours, and rebuild() replaces the widgets if the rows differ from the last ones. A timer calls
 * it while the widget is shown, and PreviewModel::peekChanged calls it at any time. A new last
 * line scrolls the visible list to its end. The lines must come in order of time, since the last
 * one is taken as the newest.
 */
#include "ui/notebook/TranscriptPeek.h"

#include "model/PreviewModel.h"
#include "ui/notebook/PaperText.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int refreshMs = 2000;
// Counted back from the newest line, not from the clock, so a silence does not empty the list.
constexpr double windowSeconds = 300;
// The longest distance from a turn's first line at which a further line still joins it.
constexpr double turnSeconds = 90;
constexpr int margin = 16;
constexpr int barWidth = 3; // the original's 2.5 pt bar, on whole pixels

// One turn: a coloured bar, the short name and time over the joined texts.
class TurnRow : public QWidget {
public:
    TurnRow(const TranscriptPeek::Row& row, QWidget* parent) : QWidget(parent), ink_(row.ink) {
        auto* layout = new QVBoxLayout(this);
        // The text starts at 3 + 10 = 13, clear of the bar that paintEvent() draws in this margin
        // over the full height of the row.
        layout->setContentsMargins(barWidth + 10, 0, 0, 0);
        layout->setSpacing(3);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        auto* name = new QLabel(row.name, this);
        name->setFont(Fonts::dinCondensed(12));
        name->setStyleSheet(QString("color: %1").arg(row.ink.name()));
        // A half size: drawn by the paper text, which keeps it.
        auto* time = new PaperText(Fonts::dinAlternate(10.5), Paper::withOpacity(Paper::faint, 0.8), this);
        time->setText(row.turn.at.toLocalTime().toString("HH:mm:ss"));
        time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        head->addWidget(name, 0, Qt::AlignBottom);
        head->addStretch(1);
        head->addWidget(time, 0, Qt::AlignBottom);
        layout->addLayout(head);
        auto* text = new PaperText(avenirFont(13.5), Paper::ink, this);
        // High enough that a long turn wraps in full and is not cut off.
        text->setMaxLines(100000);
        text->setLineSpacing(2);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setText(row.turn.text.join(' '));
        text->setObjectName("turn-text");
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Paper::withOpacity(ink_, 0.75));
        painter.drawRoundedRect(QRectF(0, 0, 2.5, height()), 1, 1);
    }

private:
    QColor ink_;
};

// Empty parts are dropped, so a blank name gives an empty list, which shortNames() relies on to
// find speakers without a name.
QStringList words(const QString& name) {
    return name.split(' ', Qt::SkipEmptyParts);
}

} // namespace

TranscriptPeek::TranscriptPeek(PreviewModel& model, std::optional<QList<SpokenLine>> sample, QWidget* parent)
    : QWidget(parent), model_(model), sample_(std::move(sample)), scroll_(new QScrollArea(this)),
      column_(new QWidget), turnsLayout_(new QVBoxLayout), scrollAnimation_(new QVariantAnimation(this)) {
    setFixedSize(contentSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* heading = new QLabel("LAST 5 MINUTES", this);
    heading->setFont(Fonts::dinCondensed(13));
    heading->setStyleSheet(QString("color: %1").arg(Paper::ink.name()));
    heading->setContentsMargins(margin, 13, margin, 9);
    layout->addWidget(heading);
    auto* rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, Paper::withOpacity(Paper::ink, 0.25));
    rule->setPalette(rulePalette);
    layout->addWidget(rule);

    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    column_->setAutoFillBackground(false);
    auto* columnLayout = new QVBoxLayout(column_);
    columnLayout->setContentsMargins(margin, 14, margin, 0);
    columnLayout->setSpacing(0);
    turnsLayout_->setSpacing(14);
    // The turns have a layout of their own, so rebuild() can empty it without touching the end
    // spacer and the stretch below. The stretch takes up spare height and keeps a few turns at the
    // top.
    columnLayout->addLayout(turnsLayout_);
    auto* end = new QWidget(column_);
    end->setObjectName("peek-end");
    end->setFixedHeight(14);
    columnLayout->addWidget(end);
    columnLayout->addStretch(1);
    scroll_->setWidget(column_);
    // The scroll area fills the widget it takes; the sheet behind must show through instead.
    column_->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    layout->addWidget(scroll_, 1);

    scrollAnimation_->setDuration(350);
    scrollAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation runs on plain numbers and moves the scroll bar itself; scrollToEnd() sets the
    // start and end for each run.
    connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { scroll_->verticalScrollBar()->setValue(value.toInt()); });

    timer_.setInterval(refreshMs);
    connect(&timer_, &QTimer::timeout, this, &TranscriptPeek::refresh);
    connect(&model_, &PreviewModel::peekChanged, this, &TranscriptPeek::refresh);
    refresh();
}

// A line joins the last turn if the speaker is the same and it came less than 90 s after that
// turn's first line. The turn's time is not moved on by joining: lines of one speaker at 0, 60 and
// 100 s give a turn with the first two and a new one at 100. A turn keeps the id and time of its
// first line.
QList<TranscriptPeek::Turn> TranscriptPeek::turns(const QList<SpokenLine>& lines) {
    QList<Turn> result;
    for (const SpokenLine& line : lines) {
        if (!result.isEmpty()) {
            Turn& last = result.last();
            if (last.speaker == line.speaker && last.at.msecsTo(line.at) < qint64(turnSeconds * 1000)) {
                last.text << line.text;
                continue;
            }
        }
        result.append({line.id, line.speaker, line.at, {line.text}});
    }
    return result;
}

// First names are enough unless two speakers share one; then the initial of the last word is
// added. "Ann Lee", "Ann Fox" and "Tom Ray" become "Ann L.", "Ann F." and "Tom". A name of a
// single word stays as it is, though it counts towards the clash, and a blank one becomes
// "Someone".
QMap<QString, QString> TranscriptPeek::shortNames(const QSet<QString>& names) {
    QMap<QString, int> firstWords;
    for (const QString& name : names) {
        const QStringList parts = words(name);
        if (!parts.isEmpty()) ++firstWords[parts.first()];
    }
    QMap<QString, QString> result;
    for (const QString& name : names) {
        const QStringList parts = words(name);
        if (parts.isEmpty())
            result[name] = "Someone";
        else if (parts.size() > 1 && firstWords.value(parts.first()) > 1)
            result[name] = parts.first() + ' ' + parts.last().left(1) + '.';
        else
            result[name] = parts.first();
    }
    return result;
}

const QList<QColor>& TranscriptPeek::inks() {
    static const QList<QColor> all{Paper::accent, QColor(78, 125, 82), QColor(154, 91, 46),
                                   QColor(110, 79, 142), QColor(63, 127, 134)};
    return all;
}

// A sample is returned whole, without the time window, even when it is empty. Otherwise a line
// exactly 300 s older than the newest is already left out: with the newest at 12:10:00, one at
// 12:05:00 goes and one at 12:05:01 stays.
QList<SpokenLine> TranscriptPeek::shownLines(const QList<SpokenLine>& peek,
                                             const std::optional<QList<SpokenLine>>& sample) {
    if (sample) return *sample;
    if (peek.isEmpty()) return {};
    const QDateTime newest = peek.last().at;
    QList<SpokenLine> shown;
    for (const SpokenLine& line : peek)
        if (line.at.msecsTo(newest) < qint64(windowSeconds * 1000)) shown << line;
    return shown;
}

// Colours follow the order in which speakers first appear in the shown lines, and the sixth
// speaker gets the first colour again (5 % 5 = 0). When a speaker's lines all leave the window,
// those who came after move up a colour.
QList<TranscriptPeek::Row> TranscriptPeek::rows(const QList<SpokenLine>& shown) {
    QStringList order;
    QSet<QString> speakers;
    for (const SpokenLine& line : shown) {
        if (!speakers.contains(line.speaker)) order << line.speaker;
        speakers.insert(line.speaker);
    }
    const QMap<QString, QString> names = shortNames(speakers);
    QList<Row> result;
    for (const Turn& turn : turns(shown)) {
        const int position = qMax(0, int(order.indexOf(turn.speaker)));
        result.append(
            {turn, names.value(turn.speaker, "Someone").toUpper(), inks().at(position % inks().size())});
    }
    return result;
}

void TranscriptPeek::refresh() {
    const QList<SpokenLine> shown = shownLines(model_.peek(), sample_);
    QList<Row> next = rows(shown);
    const std::optional<int> lastId = shown.isEmpty() ? std::nullopt : std::optional(shown.last().id);
    // Equal rows keep their widgets, so the regular timer calls do not disturb the list. The test
    // for an empty layout matters on the first call: with nothing said, next equals the initial
    // rows_, yet the "Nothing said yet." line has to be made.
    if (next != rows_ || turnsLayout_->isEmpty()) {
        rows_ = std::move(next);
        rebuild();
    }
    // Rows also change when old lines drop out at the front, so the id of the last line decides
    // about scrolling. It is stored even while hidden, and a new line scrolls to the end even if
    // the reader had scrolled back.
    const bool newLine = lastId != lastId_;
    lastId_ = lastId;
    if (newLine && shownOnce_ && isVisible()) scrollToEnd(true);
}

void TranscriptPeek::rebuild() {
    // Shown at once (a layout would show them only on a later turn), so the end can be scrolled to now.
    auto add = [this](QWidget* row) {
        turnsLayout_->addWidget(row);
        row->show();
    };
    // takeAt() hands over the layout item but leaves its widget a child of the column, so both are
    // deleted here.
    while (QLayoutItem* item = turnsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (rows_.isEmpty()) {
        auto* nothing = new PaperText(avenirFont(12.5), Paper::faint, column_);
        nothing->setText("Nothing said yet.");
        nothing->setObjectName("nothing-said");
        add(nothing);
        return;
    }
    for (const Row& row : rows_)
        add(new TurnRow(row, column_));
}

void TranscriptPeek::scrollToEnd(bool animated) {
    // The rows just made are laid out first, so the end is where it will be drawn.
    QLayout* layout = column_->layout();
    layout->activate();
    const int width = scroll_->viewport()->width();
    const int needed =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // The new size makes the scroll area update the bar's range, which is read below: a column 480
    // high in a viewport of 300 gives a maximum of 180. A short list still fills the viewport.
    column_->resize(width, qMax(scroll_->viewport()->height(), needed));
    QScrollBar* bar = scroll_->verticalScrollBar();
    // A run still going would overwrite the position set below. An animated scroll then starts
    // from wherever the stopped one had got to.
    scrollAnimation_->stop();
    if (!animated) {
        bar->setValue(bar->maximum());
        return;
    }
    scrollAnimation_->setStartValue(bar->value());
    scrollAnimation_->setEndValue(bar->maximum());
    scrollAnimation_->start();
}

bool TranscriptPeek::atEnd() const {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // A list that fits the viewport has a maximum of 0 and so counts as being at its end.
    return bar->value() >= bar->maximum();
}

void TranscriptPeek::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
    // On the first show shownOnce_ is still false, so this call does not animate. On later shows
    // it may start an animation, which the delayed scrollToEnd(false) stops as it jumps to the
    // end.
    refresh();
    shownOnce_ = true;
    // The first scroll waits for the next turn of the main loop, once the popover has its size.
    QTimer::singleShot(0, this, [this] { scrollToEnd(false); });
}

void TranscriptPeek::hideEvent(QHideEvent* event) {
    // Only the timer rests while hidden; peekChanged still refreshes the rows, without scrolling.
    timer_.stop();
    QWidget::hideEvent(event);
}

void TranscriptPeek::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Paper::sheet);
}
