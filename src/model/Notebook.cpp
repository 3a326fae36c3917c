/*
 * Keeps the choice between window and docked tab and carries it out through the presenter. Changes
 * of the live calls come in through callsChanged() and new cards through arrived(); docked_
 * decides what either of them shows. While docked, arrivals add to unseen_ and the first card is
 * remembered in firstUnseen_; undock() clears both and scrolls to that card.
 */
#include "model/Notebook.h"

#include "model/PreviewModel.h"
#include "notebook/PadRecords.h"
#include "platform/Defaults.h"
#include "platform/Dispatch.h"

#include <algorithm>
#include <utility>

namespace {
const QString dockedKey = QStringLiteral("notebookDocked");
const QString onTopKey = QStringLiteral("notebookAlwaysOnTop");
constexpr double revealDelay = 0.4;
constexpr int tabWidth = 46;
constexpr int tabHeight = 116;
} // namespace

Notebook::Notebook(QObject* parent)
    : QObject(parent), model_(qobject_cast<PreviewModel*>(parent)),
      schedule_([](double seconds, std::function<void()> block) {
          Dispatch::main().asyncAfter(seconds, std::move(block));
      }),
      docked_(Defaults::standard().boolValue(dockedKey)),
      alwaysOnTop_(Defaults::standard().boolValue(onTopKey)) {}

void Notebook::setDocked(bool docked) {
    // Written before the comparison, so the default is stored even when the value does not change.
    Defaults::standard().set(dockedKey, docked);
    if (docked_ == docked) return;
    docked_ = docked;
    emit dockedChanged();
}

void Notebook::setAlwaysOnTop(bool onTop) {
    Defaults::standard().set(onTopKey, onTop);
    if (presenter_) presenter_->setWindowOnTop(onTop);
    if (alwaysOnTop_ == onTop) return;
    alwaysOnTop_ = onTop;
    emit alwaysOnTopChanged();
}

void Notebook::setUnseen(int unseen) {
    if (unseen_ == unseen) return;
    unseen_ = unseen;
    emit unseenChanged();
}

void Notebook::cardSeen(const QString& note) {
    if (firstUnseen_ == note) firstUnseen_.reset();
}

void Notebook::showWindow(bool activate) {
    if (!model_ || !presenter_) return;
    presenter_->showWindow(activate);
}

void Notebook::showTab() {
    if (!model_ || !presenter_) return;
    presenter_->showTab();
}

void Notebook::undock(bool activate) {
    // Taken out first, so it is cleared whether or not a window can be shown.
    const std::optional<QString> first = std::exchange(firstUnseen_, std::nullopt);
    setDocked(false);
    setUnseen(0);
    if (presenter_) presenter_->hideTab();
    showWindow(activate);
    if (first) show(*first, revealDelay);
}

void Notebook::dock() {
    setDocked(true);
    if (presenter_) presenter_->hideWindow();
    showTab();
}

void Notebook::present() {
    if (docked_)
        showTab();
    else
        showWindow(false);
}

// The block may outlive the notebook, hence the QPointer. The serial grows each time, so asking
// for the same card twice still gives a different Reveal.
void Notebook::show(const QString& note, double after) {
    QPointer<Notebook> self(this);
    schedule_(after, [self, note] {
        if (!self) return;
        self->reveal_ = {note, self->reveal_.serial + 1};
        emit self->revealChanged();
    });
}

void Notebook::arrived(const PadNote* card) {
    if (card && card->alert) {
        if (docked_) {
            // Cleared so that undock() does not schedule a scroll to an older card besides the
            // alert's.
            firstUnseen_.reset();
            undock(false);
        } else {
            showWindow(false);
        }
        show(card->id, revealDelay);
        return;
    }
    // A topic raises the count but cannot be the first unseen card: a topic and two cards give 3
    // unseen, with the first of the two remembered.
    if (!docked_) return;
    setUnseen(unseen_ + 1);
    if (card && !firstUnseen_) firstUnseen_ = card->id;
}

// Going from one live call to another changes nothing on screen. When the last call ends both
// forms are hidden, but docked_ stays for the next call.
void Notebook::callsChanged(const Calls& from, const Calls& to) {
    if (from.isEmpty() && !to.isEmpty()) {
        present();
    } else if (to.isEmpty() && presenter_) {
        presenter_->hideTab();
        presenter_->hideWindow();
    }
}

bool Notebook::windowShouldClose() {
    if (closes(model_, model_ && model_->live(), model_ && !model_->calls().isEmpty())) return true;
    dock();
    return false;
}

bool Notebook::closes(bool hasModel, bool live, bool callLive) {
    return !hasModel || (live && !callLive);
}

QRect Notebook::defaultFrame(const std::optional<QRect>& visible) {
    const QRect v = visible.value_or(QRect(0, 0, 1440, 900));
    // On 1440 × 900 a fifth is 288, so the minimum of 380 applies and the frame is 380 × 630 at x
    // 1060.
    const int width = std::min(v.width(), std::max(380, qRound(0.2 * v.width())));
    const int height = qRound(0.7 * v.height());
    return {v.x() + v.width() - width, v.y(), width, height};
}

QRect Notebook::tabFrame(const QRect& visible) {
    const int midY = visible.y() + visible.height() / 2;
    return {visible.x() + visible.width() - tabWidth, midY - tabHeight / 2, tabWidth, tabHeight};
}
