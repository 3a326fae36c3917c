/*
 * Builds the row once, with empty labels, and lets show() fill it both at construction and on
 * later changes. turn_ keeps what is on display, so setTurn() can skip an equal turn and tell
 * whether the speaker's face must be looked up again. The text getters read the labels' accessible
 * names, where ScriptText keeps the plain text.
 */
#include "ui/transcript/ScriptTurn.h"

#include "ui/PersonAvatar.h"
#include "ui/Theme.h"
#include "ui/paper/Fonts.h"
#include "ui/transcript/ScriptText.h"
#include "voice/SpeakerFace.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

Subject speakerSubject(std::optional<int> userId, const QString& name) {
    const SpeakerFace::Face face = SpeakerFace::subject(userId, name);
    return Subject{face.pageId, face.name, face.initials, face.avatarPath};
}

namespace {

QFont sideFont(QFont::Weight weight, qreal spacing) {
    QFont font = Fonts::system(10.5, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

// The parts are made without a parent and belong to nobody until the body hands them to the side
// column or to this row.
ScriptTurn::ScriptTurn(const TranscriptPage::Turn& turn, QWidget* parent)
    : QWidget(parent), avatar_(new PersonAvatar({}, 22)),
      label_(ScriptText::label({}, sideFont(QFont::DemiBold, 1.2), Theme::muted, nullptr, 0, false)),
      // The system face's figures are all one width, so the times line up.
      time_(ScriptText::label({}, sideFont(QFont::Medium, 0), Theme::muted, nullptr, 0, false)),
      text_(ScriptText::label({}, Fonts::serif(15.5), ScriptText::faded(Theme::text, 0.85), nullptr, 3, true,
                              true)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    auto* side = new QWidget(this);
    side->setFixedWidth(sideWidth);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // The casts give the braced list one element type, which the loop can't deduce from mixed
    // pointers.
    for (QWidget* part :
         {static_cast<QWidget*>(avatar_), static_cast<QWidget*>(label_), static_cast<QWidget*>(time_)}) {
        part->setParent(side);
        column->addWidget(part, 0, Qt::AlignRight);
    }
    column->addStretch(1);
    row->addWidget(side, 0, Qt::AlignTop);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(0, 2, 0, 0);
    text_->setParent(this);
    body->addWidget(text_);
    row->addLayout(body, 1);
    // Goes past setTurn(), which would return early for a turn equal to the default turn_ and
    // leave the labels unfilled.
    show(turn, true);
}

void ScriptTurn::setTurn(const TranscriptPage::Turn& turn) {
    if (turn == turn_) return;
    // The speaker is compared before show() overwrites turn_.
    show(turn, turn.speaker != turn_.speaker || turn.userId != turn_.userId);
}

// Fills the row from the turn; the avatar and the name's tint change only with lookUp. The name
// hides QWidget::show() for code that holds a ScriptTurn.
void ScriptTurn::show(const TranscriptPage::Turn& turn, bool lookUp) {
    turn_ = turn;
    if (lookUp) {
        const Subject subject = speakerSubject(turn.userId, turn.speaker);
        avatar_->setSubject(subject);
        QPalette palette = label_->palette();
        palette.setColor(QPalette::WindowText, PersonAvatar::tint(subject.pageId));
        label_->setPalette(palette);
    }
    ScriptText::setText(label_, TranscriptPage::speakerLabel(turn.speaker));
    ScriptText::setText(
        time_, turn.time ? QLocale::system().toString(turn.time->toLocalTime().time(), QLocale::ShortFormat)
                         : QString());
    time_->setVisible(turn.time.has_value());
    ScriptText::setText(text_, turn.texts.join(' '));
}

QString ScriptTurn::labelText() const {
    return label_->accessibleName();
}

QString ScriptTurn::timeText() const {
    // isHidden() reports the label's own state, so the time can be read even while the window
    // isn't on screen.
    return time_->isHidden() ? QString() : time_->accessibleName();
}

QString ScriptTurn::text() const {
    return text_->accessibleName();
}
