// The small views a card is made of: the share mark, the thumbs and the reasons row, a link, a
// suggested action, the fold box, the options with their pros and cons, and a one-line text button.
// They keep nothing but hover state: what the user does goes to the model and comes back as a new card.
#pragma once

#include "notebook/PadRecords.h"
#include "ui/notebook/Arranged.h"
#include "ui/notebook/FlowRow.h"
#include "ui/notebook/InkText.h"
#include "ui/notebook/StackColumn.h"

#include <QAbstractButton>
#include <functional>

class PreviewModel;
class WorkingDots;

// Shares the card with everyone on the call and shows how that went: an outlined arrow, working dots
// while the share runs, a filled arrow in the tick colour once posted (then it takes no more clicks).
class ShareMark : public QAbstractButton, public HasBaseline {
    Q_OBJECT
public:
    ShareMark(PreviewModel& model, const PadNote& note, QWidget* parent = nullptr);
    void setNote(const PadNote& note);
    // Reads the model's shares in flight again.
    void refresh();

    bool sharing() const;
    QString help() const;

    QSize sizeHint() const override { return {16, 16}; }
    qreal firstBaseline(int) const override { return 13; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PreviewModel& model_;
    PadNote note_;
    WorkingDots* dots_;
};

// One thumb: its symbol (".fill" when lit), in its lit colour when lit, else faint.
class ThumbButton : public QAbstractButton {
public:
    ThumbButton(const QString& symbol, const QColor& litColor, QWidget* parent = nullptr);
    void setLit(bool lit, const QString& help);
    bool lit() const { return lit_; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor litColor_;
    bool lit_ = false;
};

// Thumbs up and down, 7 apart. A click votes as the thumbs' click table says and shows or hides the
// card's reasons row through `picking`.
class Thumbs : public QWidget, public HasBaseline {
    Q_OBJECT
public:
    Thumbs(PreviewModel& model, const PadNote& note, std::function<void(bool)> picking,
           QWidget* parent = nullptr);
    void setNote(const PadNote& note);

    ThumbButton* up() const { return up_; }
    ThumbButton* down() const { return down_; }

    QSize sizeHint() const override { return {39, 16}; }
    qreal firstBaseline(int) const override { return 13; }

private:
    void click(bool up);

    PreviewModel& model_;
    PadNote note_;
    std::function<void(bool)> picking_;
    ThumbButton* up_;
    ThumbButton* down_;
};

// After a thumbs down: "why?", one pencil button per reason and "skip", flowing onto more rows when
// narrow. A reason votes down with it; both hide the row through `done`.
class ReasonsRow : public FlowRow {
    Q_OBJECT
public:
    ReasonsRow(PreviewModel& model, const PadNote& note, std::function<void()> done,
               QWidget* parent = nullptr);
    void setNote(const PadNote& note) { note_ = note; }

private:
    PreviewModel& model_;
    PadNote note_;
};

// "see " and the link's title; opens the link with the desktop's handler and infers a "link" vote.
class SeeLink : public InkText {
    Q_OBJECT
public:
    SeeLink(PreviewModel& model, const PadNote& note, const PadLink& link, QWidget* parent = nullptr);
    void setNote(const PadNote& note) { note_ = note; }

private:
    void follow();

    PreviewModel& model_;
    PadNote note_;
    PadLink link_;
};

// One suggested action: "label →" to run it, working dots while it runs, "✓ …" once done, and
// "✗ … Try again →" after a failure; a "do" action shows its prompt below while the card is unfolded
// and the action has not run.
class SuggestedAction : public StackColumn {
    Q_OBJECT
public:
    SuggestedAction(PreviewModel& model, const PadNote& note, int index, const PadAction& action,
                    bool unfolded, QWidget* parent = nullptr);
    void setNote(const PadNote& note, bool unfolded);

    InkText* row() const { return row_; }
    InkText* prompt() const { return prompt_; }
    QWidget* running() const { return running_; }

private:
    void showState(const std::optional<PadActionState>& state, bool unfolded);

    PreviewModel& model_;
    PadNote note_;
    int index_;
    PadAction action_;
    InkText* row_;
    QWidget* running_;
    InkText* runningLabel_;
    InkText* prompt_;
};

// The margin's fold box: a small rounded square with a plus while folded, a minus while open.
class FoldBox : public QAbstractButton, public HasBaseline {
    Q_OBJECT
public:
    explicit FoldBox(bool open, QWidget* parent = nullptr);
    void setOpen(bool open);
    bool open() const { return open_; }
    bool hovering() const { return hovering_; }

    QSize sizeHint() const override { return {17, 17}; }
    qreal firstBaseline(int) const override { return 13; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool open_;
    bool hovering_ = false;
};

// The card's options: a tick or a dash before each name, the pros and cons under the names of the
// options that were not dropped; a dropped option's name is struck through.
class OptionsList : public StackColumn {
public:
    explicit OptionsList(const QList<PadOption>& options, QWidget* parent = nullptr);
    void setOptions(const QList<PadOption>& options);
    const QList<PadOption>& options() const { return options_; }

private:
    void build();

    QList<PadOption> options_;
};

// A one-line text button (it wraps when it must), with the link pointer.
class PencilLine : public InkText {
    Q_OBJECT
public:
    PencilLine(const QString& text, const QColor& color, QWidget* parent = nullptr);
    void setLine(const QString& text, const QColor& color);
};
