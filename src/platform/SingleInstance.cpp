/*
 * Lets launches with the same key meet on one local socket. claim either passes "reopen" to a
 * listener that answers, or listens itself and turns later messages into reopenRequested, which
 * needs a running event loop.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent), name_(serverName(key)) {}

QString SingleInstance::serverName(const QString& key) {
    // User id and hashed key keep different users and data roots apart, while 12 hex digits keep
    // the socket's name short.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("org.pavix.kiv-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

bool SingleInstance::claim() {
    QLocalSocket probe;
    // Tried before listening, because the removal below would cut off a live instance.
    probe.connectToServer(name_);
    if (probe.waitForConnected(500)) {
        probe.write("reopen\n");
        probe.waitForBytesWritten(500);
        probe.disconnectFromServer();
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // A socket left by a crashed instance: nobody answered above, so it is stale.
        QLocalServer::removeServer(name_);
        server_->listen(name_);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith("reopen")) emit reopenRequested();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    return true;
}
