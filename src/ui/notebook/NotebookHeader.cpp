/*
 * Draws the title row and the status line at the top of the notebook page and turns clicks on its
 * small buttons into calls on the models. Model signals and a one-second timer lead to refresh(),
 * which reads the model state anew, restyles the buttons and passes one line to showStatus(),
 * which cross-fades it with the old one. HeaderRow works out the row's geometry, so refresh() has
 * to tell it when the title or a button's visibility changes. The two popovers are tracked by
 * QPointer, and their onClosed callbacks clear the pointer and refresh again.
 */
#include "ui/notebook/NotebookHeader.h"

#include "core/KivHome.h"
#include "model/AgentWatch.h"
#include "model/HeaderStatus.h"
#include "model/Notebook.h"
#include "model/PreviewModel.h"
#include "notebook/NotebookLog.h"
#include "platform/Clock.h"
#include "platform/Opener.h"
#include "ui/DesktopWindow.h"
#include "ui/notebook/Arranged.h"
#include "ui/notebook/IconButton.h"
#include "ui/notebook/PaperText.h"
#include "ui/notebook/Popover.h"
#include "ui/notebook/RecapPeek.h"
#include "ui/notebook/TranscriptPeek.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/WorkingDots.h"
#include "voice/PrivateAsk.h"
#include "voice/Recap.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMenu>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {
constexpr int refreshMs = 1000;
constexpr int indent = 36; // the title and the status line start here, right of the margin rule
constexpr int fadeMs = 450;
constexpr int problemLines = 4;
constexpr int rowSpacing = 2;
constexpr int titleGap = 6; // at least this between the title and the controls

// The header row: the title after the margin, then the controls flush right, every one on the title's
// first baseline. The title is cut at its tail when the row is too narrow for it.
class HeaderRow : public Arranged {
public:
    HeaderRow(PaperText* title, const QList<IconButton*>& controls, QWidget* parent)
        : Arranged(parent), title_(title), controls_(controls) {
        title_->setParent(this);
        for (IconButton* control : controls_)
            control->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QSize sizeHint() const override {
        const int width = lead() + title_->sizeHint().width() + rowSpacing + titleGap + controlsWidth();
        return {width, heightForWidth(width)};
    }
    int heightForWidth(int width) const override { return frames(width).height; }
    void arrange() override {
        const Frames f = frames(width());
        place(title_, f.title);
        for (int i = 0; i < f.controls.size(); ++i)
            place(f.controls[i].first, f.controls[i].second);
    }

private:
    struct Frames {
        QRect title;
        QList<std::pair<IconButton*, QRect>> controls;
        int height = 0;
    };

    // The fixed gap of the margin and the row's spacing after it.
    static int lead() { return indent + rowSpacing; }
    // isHidden() looks at a control's own hide state, while isVisible() would be false for each of
    // them until the window is on screen, and the row would measure as if it had no controls.
    QList<IconButton*> shown() const {
        QList<IconButton*> visible;
        for (IconButton* control : controls_)
            if (!control->isHidden()) visible << control;
        return visible;
    }
    int controlsWidth() const {
        int width = 0;
        for (IconButton* control : shown())
            width += (width ? rowSpacing : 0) + control->sizeHint().width();
        return width;
    }

    Frames frames(int width) const {
        const QList<IconButton*> visible = shown();
        // What is left for the title once the gaps and the controls are taken off: at 400 px with
        // 150 px of controls that is 400 - 38 - 2 - 6 - 2 - 150 = 202 px. A title that wants 260
        // px gets 202, one that wants 120 keeps 120.
        const int room = width - lead() - rowSpacing - titleGap - rowSpacing - controlsWidth();
        // In a very narrow row the room is negative; the inner max keeps the upper bound at zero
        // or more, since std::clamp is undefined when its bounds are reversed.
        const int titleWidth = std::clamp(title_->sizeHint().width(), 0, std::max(0, room));
        const int titleHeight = title_->sizeHint().height();
        const qreal titleBase = title_->firstBaseline(titleHeight);
        // The lowest baseline in the row wins, and the others are moved down to it. With the
        // title's at 20 and two controls at 16 and 22 the shared one is 22, so the title goes to y
        // 2 and the controls to 6 and 0.
        qreal base = titleBase;
        for (IconButton* control : visible)
            base = std::max(base, control->baseline());
        Frames f;
        f.title = QRect(lead(), int(std::round(base - titleBase)), titleWidth, titleHeight);
        f.height = f.title.bottom() + 1;
        int x = width - controlsWidth();
        for (IconButton* control : visible) {
            const QSize size = control->sizeHint();
            const QRect frame(x, int(std::round(base - control->baseline())), size.width(), size.height());
            f.controls.append({control, frame});
            f.height = std::max(f.height, frame.bottom() + 1);
            x += size.width() + rowSpacing;
        }
        return f;
    }

    PaperText* title_;
    QList<IconButton*> controls_;
};
} // namespace

NotebookHeader::NotebookHeader(PreviewModel& model, Notebook& notebook, QWidget* parent)
    : QWidget(parent), model_(model), notebook_(notebook), clock_(&Clock::system()),
      title_(new PaperText(Fonts::dinCondensed(24), Paper::ink, this)),
      transcript_(new IconButton("text.bubble", "What was said in the last 5 minutes", Paper::faint, this)),
      ask_(new IconButton("mic", {}, Paper::faint, this)),
      discard_(new IconButton("xmark", "Discard the question", Paper::faint, this)),
      recap_(new IconButton({}, {}, Paper::faint, this)),
      more_(new IconButton("ellipsis", "More", Paper::faint, this)),
      dock_(
          new IconButton("sidebar.right", "Dock the notebook to the edge of the screen", Paper::faint, this)),
      dots_(new WorkingDots(false, Paper::faint, 4, this)),
      status_(new PaperText(avenirFont(12), Paper::faint, this)),
      leaving_(new PaperText(avenirFont(12), Paper::faint, this)), fade_(new QVariantAnimation(this)),
      menu_(new QMenu(this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 9, 8, 9);
    stack->setSpacing(5);

    // The recap's label and tooltip are read once here; later refreshes change only the button's
    // colour and visibility.
    recap_->setLabel(model_.recap().label(), Fonts::dinAlternate(12), QSize(30, 24));
    recap_->setToolTip("The gist of the last " + model_.recap().span());
    row_ = new HeaderRow(title_, {transcript_, ask_, discard_, recap_, more_, dock_}, this);
    stack->addWidget(row_);

    auto* statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(indent, 0, 0, 0);
    statusRow->setSpacing(6);
    statusRow->addWidget(dots_, 0, Qt::AlignVCenter);
    statusRow->addWidget(status_, 1);
    stack->addLayout(statusRow);

    // This text belongs to no layout; showStatus() puts it exactly over the status line, so it
    // must not catch the mouse meant for what lies below.
    leaving_->hide();
    leaving_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(fade_, &QVariantAnimation::finished, leaving_, &QWidget::hide);
    fade_->setDuration(fadeMs);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    fade_->setStartValue(0.0);
    fade_->setEndValue(1.0);
    // One running value drives both texts in opposite directions: at 0.25 the old line has opacity
    // 0.75 and the new one 0.25. The base colours are read on each step, so one that changes in
    // mid-fade is picked up.
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        leaving_->setColor(Paper::withOpacity(leavingColor_, 1 - value.toReal()));
        status_->setColor(Paper::withOpacity(statusColor_, value.toReal()));
    });

    DesktopWindow::useLightAppearance(menu_);

    connect(transcript_, &QAbstractButton::clicked, this, [this] { setPeeking(!peeking()); });
    connect(recap_, &QAbstractButton::clicked, this, [this] { setRecapping(!recapping()); });
    connect(ask_, &QAbstractButton::clicked, this, &NotebookHeader::askClicked);
    connect(discard_, &QAbstractButton::clicked, this, [this] { model_.privateAsk().cancel(); });
    connect(dock_, &QAbstractButton::clicked, this, [this] { notebook_.dock(); });
    connect(more_, &QAbstractButton::clicked, this, [this] {
        buildMenu();
        menu_->popup(more_->mapToGlobal(QPoint(0, more_->height())));
    });

    // A change of what the header reads renders it again at once; age alone is caught by the timer.
    auto again = [this] { refresh(); };
    connect(&model_.privateAsk(), &PrivateAsk::changed, this, again);
    connect(&model_.recap(), &Recap::changed, this, again);
    connect(&model_.notebookLog(), &NotebookLog::changed, this, again);
    connect(&model_, &PreviewModel::callsChanged, this, again);
    connect(&model_, &PreviewModel::peopleChanged, this, again);
    connect(&model_, &PreviewModel::claudeMissingChanged, this, again);
    AgentWatch* agent = &model_.agentWatch();
    // One loop can cover these signals because they share a signature; the list takes a single
    // type, so a signal with other arguments needs its own connect.
    for (auto signal : {&AgentWatch::bootChanged, &AgentWatch::bootIsStagedChanged,
                        &AgentWatch::lastLineChanged, &AgentWatch::infoChanged, &AgentWatch::runningChanged})
        connect(agent, signal, this, again);
    timer_.setInterval(refreshMs);
    connect(&timer_, &QTimer::timeout, this, again);
    // This needs row_ and all the buttons in place, so it stays last. The header isn't visible
    // yet, so the first status line appears without a fade.
    refresh();
}

NotebookHeader::~NotebookHeader() {
    // An open popover belongs to the window, which may outlive the header: it must not call back.
    for (Popover* popover : {peek_.data(), recapPeek_.data()}) {
        if (!popover) continue;
        popover->onClosed = nullptr;
        delete popover;
    }
}

// Null puts the header back on the system clock. The pointer is read on each refresh and not
// owned, so the clock has to outlive the header or be replaced first.
void NotebookHeader::setClock(const Clock* clock) {
    clock_ = clock ? clock : &Clock::system();
    dots_->setClock(clock);
    refresh();
}

void NotebookHeader::refresh() {
    const QDateTime now = clock_->now();
    const HeaderStatus::Inputs in = HeaderStatus::inputs(model_);
    const std::optional<QString> work = HeaderStatus::notebookWork(in, now);
    const HeaderStatus::IdleLine idle = HeaderStatus::notebookIdle(in, now);
    const std::optional<QString> problem = model_.privateAsk().problem();
    const PrivateAsk::Phase phase = model_.privateAsk().phase();
    const bool recording = phase == PrivateAsk::Phase::Recording;
    const bool starting = phase == PrivateAsk::Phase::Starting;

    // The row is placed again only when what it holds changed: measuring its texts is most of a refresh.
    const QString title = title_->text();
    // These have to be read before the setVisible() calls below, or the comparison would find no
    // change and the row would keep its old placement.
    const bool discardShown = !discard_->isHidden(), recapShown = !recap_->isHidden();
    title_->setText(HeaderStatus::notebookTitle(in).toUpper());
    title_->setColor(idle.on ? Paper::ink : Paper::faint);

    transcript_->setColor(peeking() ? Paper::accent : Paper::faint);
    askSends_ = recording;
    if (recording) {
        ask_->setSymbol("mic.fill");
        ask_->setColor(Paper::alert);
        ask_->setHelp("Send your question (Return)");
    } else if (starting) {
        ask_->setSymbol("mic.fill");
        ask_->setColor(Paper::accent);
        ask_->setHelp("Opening the microphone…");
    } else {
        ask_->setSymbol("mic");
        ask_->setColor(Paper::faint);
        ask_->setHelp("Ask Kiv: mutes Pavix and listens to you (Ctrl+Alt+Return)");
    }
    // Discard and recap are never shown together: the first needs a recording, the second needs
    // that there is none and that the idle state is on.
    discard_->setVisible(recording);
    recap_->setVisible(!recording && idle.on);
    if (title_->text() != title || discardShown != recording || recapShown != (!recording && idle.on))
        row_->arrange();
    recap_->setColor(recapping() || model_.recap().running() ? Paper::accent : Paper::faint);

    dots_->setActive(work.has_value());
    dots_->setColor(recording ? Paper::alert : work ? Paper::accent : Paper::faint);
    showStatus(problem ? *problem : work ? *work : idle.line, problem.has_value(), recording);
}

void NotebookHeader::showStatus(const QString& line, bool problem, bool recording) {
    const QColor color = problem ? Paper::alert : Paper::faint;
    // Without this exit each timer tick would fade an unchanged line over itself. Its colour, line
    // limit and elision may still differ, so they are updated.
    if (line == status_->text()) {
        statusColor_ = color;
        status_->setMaxLines(problem ? problemLines : 1);
        status_->setElide(recording ? Qt::ElideLeft : Qt::ElideRight);
        // A running fade sets the colour itself from statusColor_; writing it here would make the
        // text flash at full opacity.
        if (fade_->state() != QAbstractAnimation::Running) status_->setColor(statusColor_);
        return;
    }
    // A new line fades in over the old one, which fades out where it was; the live question's words
    // replace each other at once.
    const bool fades = !recording && isVisible();
    // stop() doesn't emit finished(), so the old text of an interrupted fade is hidden by hand.
    fade_->stop();
    leaving_->hide();
    if (fades && !status_->text().isEmpty()) {
        // Text, limits, colour and place are copied while status_ still holds the old line; after
        // the new text is set, the new line would be the one fading out.
        leaving_->setMaxLines(status_->maxLines());
        leaving_->setElide(status_->elide());
        leaving_->setText(status_->text());
        leavingColor_ = statusColor_;
        leaving_->setColor(leavingColor_);
        leaving_->setGeometry(status_->geometry());
        leaving_->show();
        leaving_->raise();
    }
    statusColor_ = color;
    status_->setMaxLines(problem ? problemLines : 1);
    // The newest words of a live question stay visible.
    status_->setElide(recording ? Qt::ElideLeft : Qt::ElideRight);
    status_->setText(line);
    status_->setColor(statusColor_);
    if (fades) fade_->start();
}

const QString& NotebookHeader::title() const {
    return title_->text();
}

void NotebookHeader::askClicked() {
    // Goes by the state the button was drawn in, not the current phase; while the microphone is
    // opening, a click still goes to arm().
    if (askSends_)
        model_.privateAsk().finish();
    else
        model_.privateAsk().arm();
}

void NotebookHeader::setPeeking(bool open) {
    if (open == peeking()) return;
    if (!open) {
        // peek_ stays set here; the onClosed callback clears it and refreshes the button.
        peek_->close();
        return;
    }
    peek_ = new Popover(new TranscriptPeek(model_), transcript_);
    // The callback may be called from inside the popover, so the popover is deleted later rather
    // than on the spot. The comparison keeps a late close from clearing the pointer to a newer
    // popover, and the pointer is cleared before refresh() so that the button loses its accent
    // colour.
    peek_->onClosed = [this, popover = peek_.data()] {
        popover->deleteLater();
        if (peek_ == popover) peek_ = nullptr;
        refresh();
    };
    peek_->open(ruleBottom());
    refresh();
}

void NotebookHeader::setRecapping(bool open) {
    if (open == recapping()) return;
    if (!open) {
        recapPeek_->close();
        return;
    }
    recapPeek_ = new Popover(new RecapPeek(model_.recap()), recap_);
    recapPeek_->onClosed = [this, popover = recapPeek_.data()] {
        popover->deleteLater();
        if (recapPeek_ == popover) recapPeek_ = nullptr;
        refresh();
    };
    recapPeek_->open(ruleBottom());
    refresh();
}

// With the header at global y 100 and 60 px high, its rows are 100 to 159 and the rule is row 160,
// so the result, 161, is the first row below the rule.
int NotebookHeader::ruleBottom() const {
    // The page rules the header off with a 1 px line right under it.
    return mapToGlobal(QPoint(0, height() + 1)).y();
}

// Each call rebuilds the same QMenu, which the header owns; clear() deletes the old actions, so
// action pointers from an earlier call are no longer valid.
QMenu* NotebookHeader::menu() {
    buildMenu();
    return menu_;
}

void NotebookHeader::buildMenu() {
    menu_->clear();
    menu_->addAction("Open Wiki Folder", this, [] {
        // A wiki that was never made opens nothing and says nothing.
        const QString wiki = WikiHome::root();
        if (QFileInfo(wiki).isDir()) Opener::shared().open(QUrl::fromLocalFile(wiki));
    });
    menu_->addAction("Transcript", this, [this] { model_.showTranscript(false); });
    QAction* onTop = menu_->addAction("Always on Top");
    onTop->setCheckable(true);
    // The check mark is set before toggled is connected, so that showing the current state isn't
    // sent back to the notebook as a change.
    onTop->setChecked(notebook_.alwaysOnTop());
    connect(onTop, &QAction::toggled, this, [this](bool checked) { notebook_.setAlwaysOnTop(checked); });
    // Clearing appends a record of type clear, stamped with the header's clock, and leaves the
    // notes themselves to the log.
    QAction* clear = menu_->addAction("Clear All Notes", this, [this] {
        model_.notebookLog().append(QJsonObject{{"type", "clear"}}, clock_->now());
    });
    clear->setEnabled(!model_.notebookLog().entries().isEmpty());
    const AgentWatch& agent = model_.agentWatch();
    if (agent.info()) {
        menu_->addSeparator();
        menu_->addAction(agent.running() ? "Open Agent in Terminal" : "Resume Agent in Terminal", this,
                         [this] { model_.openAgentInTerminal(); });
        if (agent.running()) menu_->addAction("Stop Agent", this, [this] { model_.stopAgent(); });
    }
    menu_->addSeparator();
    menu_->addAction("Settings…", this, [this] { model_.showSettings(); });
    menu_->addAction("Set up Pavix Kiv…", this, [this] { model_.showSetup(); });
    menu_->addAction("Debug Window", this, [this] { model_.showDebug(); });
    menu_->addSeparator();
    // exit, not quit: quit first asks the windows to close, and the notebook docks instead during a call.
    menu_->addAction("Quit Pavix Kiv", this, [] { QCoreApplication::exit(0); });
}

void NotebookHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
    // The timer stood still while the header was hidden, so lines that depend on age may be old;
    // this updates them without waiting a second.
    refresh();
}

void NotebookHeader::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}
