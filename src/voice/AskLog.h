// The private question's way out of the app: one JSON line appended to asks.ndjson in the data root,
// and the same JSON as the single argument of the application's kiv-ask script, started and forgotten.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class Log;

namespace AskLog {

// The call a question belongs to: the notebook's call when it names one, else status.json's "call"
// in the data root (even an empty one), else "".
QString currentCallID(const std::function<std::optional<QString>()>& notebookCall, const QString& root);

// Seconds to the nearest tenth, halves away from zero.
double roundedDuration(double seconds);

// The question's JSON object, compact, without the newline: "at" (UTC, whole seconds), "call", "text",
// "duration_s", "source". Unpaired surrogates in the texts become U+FFFD, so the line is always valid.
QByteArray line(const QDateTime& at, const QString& call, const QString& text, double duration,
                const QString& source);

// Appends `line` and a newline to `file` in one write, creating the file when missing; a failure is
// logged and leaves what the file held untouched. True when the whole line was written.
bool append(const QString& file, const QByteArray& line, const Log& log);

// Starts `script` with `argument` as its only argument, its output going nowhere, without waiting.
void handOff(const QString& script, const QByteArray& argument, const Log& log);

} // namespace AskLog
