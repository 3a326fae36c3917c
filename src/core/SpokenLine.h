// One finished transcript line, and one change of the application shared on a call, as the speech
// follower reports them.
#pragma once

#include <QDateTime>
#include <QString>

struct SpokenLine {
    int id = 0;
    QString speaker;
    QString text;
    QDateTime at;
    bool operator==(const SpokenLine&) const = default;
};

struct SharedApp {
    QString id;
    QString name;
    int capture = 0;
    QDateTime at;
    bool operator==(const SharedApp&) const = default;
};
