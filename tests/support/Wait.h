// Waiting in tests while the event loop runs, and reading the JSON Lines files the app and its fakes
// write.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

// Runs the event loop until `done` holds or `seconds` pass; true when it held.
bool waitFor(const std::function<bool()>& done, double seconds = 10);
// Every line of the file that holds a JSON object, in order.
QList<QJsonObject> jsonLines(const QString& path);
