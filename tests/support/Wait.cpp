/*
 * Waits with Qt's event loop running, and parses JSON Lines files line by line.
 */
#include "support/Wait.h"

#include "support/TempHome.h"

#include <QJsonDocument>
#include <QTest>

bool waitFor(const std::function<bool()>& done, double seconds) {
    return QTest::qWaitFor(done, int(seconds * 1000));
}

QList<QJsonObject> jsonLines(const QString& path) {
    QList<QJsonObject> lines;
    for (const QByteArray& line : readFile(path).split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // Blank lines, including the piece after a final newline, and half-written ones do not
        // parse and are skipped.
        if (document.isObject()) lines.append(document.object());
    }
    return lines;
}
