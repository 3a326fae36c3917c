// One running companion per data root: a second launch hands "reopen" to the running one and exits.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    // True when this process is now the only instance; false when another one took the message.
    bool claim();
    static QString serverName(const QString& key);

signals:
    void reopenRequested();

private:
    QString name_;
    QLocalServer* server_ = nullptr;
};
