// One row of the setup checklist: what a check found, a hint, and the actions it offers (a fix the
// model runs, a link to open, a command to copy, or a folder to choose).
#pragma once

#include <QList>
#include <QString>

struct SetupRow {
    enum class State { Checking, Ok, Missing, Warn };

    struct Fix {
        enum class Kind { None, Run, Open, Copy, ChooseFolder };
        Kind kind = Kind::None;
        QString title;
        QString value; // the fix id (Run), the link (Open) or the command line (Copy)

        static Fix none() { return {}; }
        static Fix run(const QString& title, const QString& id) { return {Kind::Run, title, id}; }
        static Fix open(const QString& title, const QString& url) { return {Kind::Open, title, url}; }
        static Fix copy(const QString& title, const QString& command) { return {Kind::Copy, title, command}; }
        static Fix chooseFolder(const QString& title) { return {Kind::ChooseFolder, title, {}}; }

        bool isRun() const { return kind == Kind::Run; }
        bool operator==(const Fix&) const = default;
    };

    QString id;
    QString title;
    State state = State::Checking;
    QString detail;
    QString help;
    Fix fix;
    Fix alt;
    bool required = false;

    bool operator==(const SetupRow&) const = default;

    // Sets everything a check decides about the row; `alt` is left as it is.
    void set(State state, const QString& detail, const QString& help, const Fix& fix);
};

using SetupRows = QList<SetupRow>;

namespace SetupRowList {
// The first row with the id, or nullptr.
SetupRow* find(SetupRows& rows, const QString& id);
const SetupRow* find(const SetupRows& rows, const QString& id);
} // namespace SetupRowList
