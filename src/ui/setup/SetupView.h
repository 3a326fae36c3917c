// The setup window's content: the orb, the title "Bring your agent into Pavix", the simulation's
// caption, the checklist card with the Pavix CLI, Claude Code and wiki steps (or a spinner before the
// first pass of checks), and "Done". It reads the setup checks and calls their operations; the Pavix
// CLI authorisation it starts by itself once, as soon as the CLI only waits for permission.
#pragma once

#include "setup/SetupChecklist.h"

#include <QWidget>
#include <functional>
#include <optional>

class Clock;
class QLabel;
class SetupButton;
class SetupChecklistRow;
class SetupChecks;
class SetupWisp;
class Spinner;
class QVBoxLayout;

class SetupView : public QWidget {
public:
    static constexpr QSize content{600, 390};
    // Runs a block on the main queue after so many seconds; tests replace it.
    using Schedule = std::function<void(double seconds, std::function<void()> block)>;
    // Asks for the agent's project folder; nothing when cancelled.
    using ChooseFolder = std::function<std::optional<QString>(QWidget* parent)>;

    // `close` is what "Done" does (nothing when empty).
    SetupView(SetupChecks& checks, std::function<void()> close = {}, QWidget* parent = nullptr);

    void setSchedule(Schedule schedule) { schedule_ = std::move(schedule); }
    void setChooseFolder(ChooseFolder choose) { chooseFolder_ = std::move(choose); }
    // The time the orb and the spinners are drawn at; the system clock when null.
    void setClock(const Clock* clock);

    // What is shown, for tests.
    bool showsChecking() const;
    QList<SetupChecklistRow*> rows() const;
    SetupButton* doneButton() const { return done_; }
    QLabel* caption() const { return caption_; }
    SetupWisp* wisp() const { return wisp_; }
    bool askedPavix() const { return askedPavix_; }

    // Carries out one of a row's actions.
    void perform(const SetupRow& row, const SetupChecklist::Action& action);
    // Opens a link: Pavix deep links through PavixApp, other URLs with the desktop; others are dropped.
    static void open(const QString& link);
    // The modal folder chooser: directories only, "Use This Folder", starting in the home folder.
    static std::optional<QString> askForFolder(QWidget* parent);

    // The translucent dark ground and the 45 % black over it.
    static void paintBackground(QPainter& painter, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void askPavixIfDue();

    SetupChecks& checks_;
    std::function<void()> close_;
    Schedule schedule_;
    ChooseFolder chooseFolder_;
    bool askedPavix_ = false;
    const Clock* clock_ = nullptr;
    Spinner* firstCheckSpinner_;
    SetupWisp* wisp_;
    QLabel* caption_;
    QWidget* checking_;
    QWidget* card_;
    QVBoxLayout* cardLayout_;
    SetupButton* done_;
};
