/*
 * Shows what a Recap holds and keeps the widget's size in step with it. refresh() reads the
 * summary and the problem, replaces the Markdown part only when its text differs, decides which of
 * the other parts are visible and ends in fit(), which fixes the size. It runs once at the end of
 * the constructor, when all parts exist, and again on each Recap::changed. Showing the widget
 * pumps the recap, and a change that follows arrives through that signal. The Recap is held by
 * reference and has to outlive this widget.
 */
#include "ui/notebook/RecapPeek.h"

#include "ui/notebook/PadMarkdown.h"
#include "ui/notebook/PaperText.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/WorkingDots.h"
#include "voice/Recap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int inset = 14;
constexpr int textWidth = RecapPeek::contentWidth - 2 * inset;

} // namespace

RecapPeek::RecapPeek(Recap& recap, QWidget* parent)
    : QWidget(parent), recap_(recap), layout_(new QVBoxLayout(this)),
      problem_(new PaperText(avenirFont(12.5), Paper::alert, this)), working_(new QWidget(this)),
      dots_(new WorkingDots(true, Paper::accent, 4, working_)),
      workingLabel_(new PaperText(avenirFont(11.5), Paper::faint, working_)) {
    layout_->setContentsMargins(inset, inset, inset, inset);
    layout_->setSpacing(8);
    problem_->setMaxLines(100000);
    problem_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout_->addWidget(problem_);
    auto* row = new QHBoxLayout(working_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(dots_, 0, Qt::AlignVCenter);
    row->addWidget(workingLabel_, 1, Qt::AlignVCenter);
    layout_->addWidget(working_);
    connect(&recap_, &Recap::changed, this, &RecapPeek::refresh);
    refresh();
}

void RecapPeek::refresh() {
    const auto summary = recap_.summary();
    const auto problem = recap_.problem();
    const QString body = summary ? summary->body : QString();
    // The same text keeps its widget, so a change of the running state alone rebuilds nothing. An
    // empty recap equals the initial empty summary_, which is why the creation below tests body_
    // and not the text.
    if (!summary || body != summary_) {
        delete body_;
        body_ = nullptr;
    }
    summary_ = body;
    if (summary && !body_) {
        body_ = new PadMarkdown(body, 13, Paper::ink, Paper::accent, this);
        layout_->insertWidget(0, body_);
    }
    problem_->setText(problem.value_or(QString()));
    // A problem shows only while there is no summary; after that a failed run leaves the old recap
    // standing. With neither, the working line shows even if nothing is running.
    problem_->setVisible(!summary && problem);
    const bool working = recap_.running() || (!summary && !problem);
    workingLabel_->setText(summary ? QStringLiteral("Updating") : "Catching up on the last " + recap_.span());
    working_->setVisible(working);
    dots_->setActive(working);
    fit();
}

void RecapPeek::fit() {
    // Exactly 320 wide; the height follows the content.
    int height = 2 * inset;
    int shown = 0;
    // Spacing goes only between shown parts: a 30 px problem over a 16 px working line gives 28 +
    // 30 + 8 + 16 = 82.
    for (QWidget* part : {body_, static_cast<QWidget*>(problem_), working_}) {
        if (!part || part->isHidden()) continue;
        height += (shown++ ? layout_->spacing() : 0) +
                  (part->hasHeightForWidth() ? part->heightForWidth(textWidth) : part->sizeHint().height());
    }
    setFixedSize(contentWidth, height);
}

QString RecapPeek::workingText() const {
    return working_->isHidden() ? QString() : workingLabel_->text();
}

QString RecapPeek::shownProblem() const {
    return problem_->isHidden() ? QString() : problem_->text();
}

void RecapPeek::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // With no recap yet, opening always asks for one; with one, only when speech came since its run began.
    if (!recap_.summary()) recap_.dirty = true;
    recap_.pump(true);
}

void RecapPeek::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Paper::sheet);
}
