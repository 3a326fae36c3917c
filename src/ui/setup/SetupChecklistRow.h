// One step of the setup checklist: its symbol on a tile, its title (with "Optional" for a step that is
// not required) and the line under it, and at the end a spinner while it is checked, its buttons, and a
// green check mark once it is done. The buttons hand their actions to the row's owner.
#pragma once

#include "setup/SetupChecklist.h"
#include "setup/SetupRow.h"

#include <QMap>
#include <QWidget>
#include <functional>

class Clock;
class QLabel;
class SetupButton;

class SetupChecklistRow : public QWidget {
public:
    using Perform = std::function<void(const SetupRow& row, const SetupChecklist::Action& action)>;

    // `clock` drives the spinner (the system clock when null).
    SetupChecklistRow(const SetupRow& row, const QMap<QString, QString>& waiting,
                      const SetupChecklist::Actions& actions, Perform perform, const Clock* clock = nullptr,
                      QWidget* parent = nullptr);

    const SetupRow& row() const { return row_; }
    QLabel* subtitle() const { return subtitle_; }
    // The buttons in their order (secondary first), for tests.
    const QList<SetupButton*>& buttons() const { return buttons_; }

    // Secondary text: white at 55 %.
    static QColor secondary();

private:
    SetupButton* button(const SetupChecklist::Action& action, bool primary);

    SetupRow row_;
    Perform perform_;
    QLabel* subtitle_;
    QList<SetupButton*> buttons_;
};
