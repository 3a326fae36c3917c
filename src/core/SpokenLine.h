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
    qint64 capture = 0; // the id of the event that reported it
    QDateTime at;
    bool operator==(const SharedApp&) const = default;
};
