// One turn of the transcript page: the speaker's face, first name and the time the turn began in a narrow
// right-aligned column, beside everything the speaker said in it.
#pragma once

#include "ui/PersonAvatar.h"
#include "voice/TranscriptPage.h"

#include <QWidget>

class QLabel;
class PersonAvatar;

class ScriptTurn : public QWidget {
public:
    static constexpr int sideWidth = 96;

    explicit ScriptTurn(const TranscriptPage::Turn& turn, QWidget* parent = nullptr);

    const TranscriptPage::Turn& turn() const { return turn_; }
    // Shows the turn again; the face is looked up again only when the speaker changed.
    void setTurn(const TranscriptPage::Turn& turn);

    QString labelText() const;
    QString timeText() const;
    QString text() const;
    const PersonAvatar* avatar() const { return avatar_; }

private:
    void show(const TranscriptPage::Turn& turn, bool lookUp);

    TranscriptPage::Turn turn_;
    PersonAvatar* avatar_;
    QLabel* label_;
    QLabel* time_;
    QLabel* text_;
};

// The subject PersonAvatar draws for a speaker, found in the wiki's avatars folder.
Subject speakerSubject(std::optional<int> userId, const QString& name);
