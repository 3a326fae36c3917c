// Watches the agent's status, identity and newest transcript line under the data root.
// Placeholder until the agent watch lands.
#pragma once

#include <QObject>
#include <QString>

class AgentWatch : public QObject {
    Q_OBJECT
public:
    explicit AgentWatch(const QString& root, QObject* parent = nullptr) : QObject(parent), root_(root) {}
    void start() {}

private:
    QString root_;
};
