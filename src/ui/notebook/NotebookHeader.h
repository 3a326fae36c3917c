// The strip at the top of the notebook page: the notebook's title, one status line about the agent and
// the private question, and the small controls (transcript, ask or send, discard or recap, the notebook
// menu, dock). It only reads the models and calls into them; it refreshes once a second while shown.
#pragma once

#include "ui/notebook/Popover.h"

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class Arranged;
class Clock;
class IconButton;
class Notebook;
class PaperText;
class PreviewModel;
class QMenu;
class QVariantAnimation;
class WorkingDots;

class NotebookHeader : public QWidget {
public:
    NotebookHeader(PreviewModel& model, Notebook& notebook, QWidget* parent = nullptr);
    ~NotebookHeader() override;

    // Tests and pictures pin the time the status texts are evaluated at.
    void setClock(const Clock* clock);
    // Evaluates every value at the clock's time and updates the controls.
    void refresh();

    bool peeking() const { return peek_ != nullptr; }
    bool recapping() const { return recapPeek_ != nullptr; }
    Popover* transcriptPopover() const { return peek_; }
    Popover* recapPopover() const { return recapPeek_; }
    void setPeeking(bool open);
    void setRecapping(bool open);

    // Where the page's rule under the header ends (a global y): popovers open below it.
    int ruleBottom() const;
    // The notebook menu as it would open now.
    QMenu* menu();

    const QString& title() const;
    const PaperText* titleText() const { return title_; }
    const PaperText* statusText() const { return status_; }
    // The line the status text replaced, while it fades out (hidden otherwise).
    const PaperText* leavingText() const { return leaving_; }
    WorkingDots* dots() const { return dots_; }
    IconButton* transcriptButton() const { return transcript_; }
    IconButton* askButton() const { return ask_; }
    IconButton* discardButton() const { return discard_; }
    IconButton* recapButton() const { return recap_; }
    IconButton* menuButton() const { return more_; }
    IconButton* dockButton() const { return dock_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildMenu();
    void askClicked();
    void showStatus(const QString& line, bool problem, bool recording);

    PreviewModel& model_;
    Notebook& notebook_;
    const Clock* clock_;
    PaperText* title_;
    Arranged* row_ = nullptr;
    IconButton* transcript_;
    IconButton* ask_;
    IconButton* discard_;
    IconButton* recap_;
    IconButton* more_;
    IconButton* dock_;
    WorkingDots* dots_;
    PaperText* status_;
    PaperText* leaving_;
    QVariantAnimation* fade_;
    QColor statusColor_;
    QColor leavingColor_;
    QMenu* menu_;
    QPointer<Popover> peek_;
    QPointer<Popover> recapPeek_;
    // The ask button's action as it was rendered: sending while recording, arming otherwise.
    bool askSends_ = false;
    QTimer timer_;
};
