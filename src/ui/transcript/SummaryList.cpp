/*
 * Shows a heading, a time and a column of numbered rows. The constructor lays out the frame and
 * leaves the filling to set(), which writes heading and time on each call but replaces the rows
 * only for a new text. Rows aren't updated one by one: the old ones are all deleted and the items
 * numbered afresh from 1.
 */
#include "ui/transcript/SummaryList.h"

#include "text/MarkdownBlocks.h"
#include "ui/Theme.h"
#include "ui/paper/Fonts.h"
#include "ui/transcript/ScriptText.h"
#include "voice/TranscriptPage.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace {

const QColor itemColor{234, 229, 239};

QFont numberFont() {
    return Fonts::serif(22, QFont::Medium, true);
}
QFont itemFont() {
    return Fonts::serif(16.5);
}

// A numbered item: the number in a 34 px box, its first baseline on the item's first line.
QWidget* itemRow(int number, const QString& item, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* figure =
        ScriptText::label(QString::number(number), numberFont(), Theme::privateAmber, row, 0, false);
    // The fixed width makes the text of each item start at the same distance from the left.
    figure->setFixedWidth(34);
    auto* text = ScriptText::label({}, itemFont(), itemColor, row, 3, true, true);
    ScriptText::setHtml(text, ScriptText::html(MarkdownBlocks::inlineStyles(item), Theme::privateAmberLight),
                        MarkdownBlocks::inlineStyles(item).plainText());
    // Both labels are aligned at the top, so the one with the smaller ascent is pushed down by the
    // difference. With ascents of 24 and 18 the text gets a top margin of 6 and the number 0; a
    // negative lift moves the number instead.
    const qreal lift = QFontMetricsF(numberFont()).ascent() - QFontMetricsF(itemFont()).ascent();
    text->setContentsMargins(0, qMax(0, qRound(lift)), 0, 0);
    figure->setContentsMargins(0, qMax(0, qRound(-lift)), 0, 0);
    layout->addWidget(figure, 0, Qt::AlignTop);
    layout->addWidget(text, 1, Qt::AlignTop);
    return row;
}

} // namespace

SummaryList::SummaryList(const QString& span, const QString& text, const QDateTime& at, QWidget* parent)
    : QWidget(parent), heading_(ScriptText::label({}, Fonts::serif(17, QFont::Medium, true),
                                                  Theme::privateAmber, this, 0, false)),
      asOf_(ScriptText::label({}, Fonts::system(11), Theme::muted, this, 0, false)),
      itemsLayout_(new QVBoxLayout) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 2);
    head->addWidget(heading_, 0, Qt::AlignBottom);
    head->addStretch(1);
    head->addWidget(asOf_, 0, Qt::AlignBottom);
    column->addLayout(head);
    itemsLayout_->setContentsMargins(0, 0, 0, 0);
    itemsLayout_->setSpacing(12);
    column->addLayout(itemsLayout_);
    set(span, text, at);
}

void SummaryList::set(const QString& span, const QString& text, const QDateTime& at) {
    ScriptText::setText(heading_, "The last " + span);
    ScriptText::setText(asOf_,
                        "as of " + QLocale::system().toString(at.toLocalTime().time(), QLocale::ShortFormat));
    // The same text leaves its rows alone, and with them a selection the reader has made there.
    // The count checks that the layout really holds one row for each item.
    if (text == text_ && itemsLayout_->count() == items_.size()) return;
    text_ = text;
    items_ = TranscriptPage::summaryItems(text);
    // takeAt() hands over the layout's item, which doesn't own its widget, so both are deleted;
    // otherwise the old row would stay behind as a child of this widget.
    while (QLayoutItem* item = itemsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < items_.size(); ++i)
        itemsLayout_->addWidget(itemRow(i + 1, items_.at(i), this));
}

QString SummaryList::heading() const {
    return heading_->accessibleName();
}
