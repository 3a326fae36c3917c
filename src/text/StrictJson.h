// JSON that strict parsers accept: Qt reads an escaped lone surrogate ("\ud83d") into a text and writes it
// back out as it came, so what the app shares with other programs is cleaned of them on the way.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>

namespace StrictJson {

// The value with unpaired surrogates in its texts and keys, at every depth, replaced by U+FFFD.
QJsonValue wellFormed(const QJsonValue& value);
QJsonObject wellFormed(const QJsonObject& object);
// Whether JSON text may hold an escaped surrogate: a cheap test that lets the well-formed common case
// skip wellFormed().
bool mayHoldSurrogates(QByteArrayView json);
// The object as one compact line of valid UTF-8 JSON (no trailing newline).
QByteArray compact(const QJsonObject& object);

} // namespace StrictJson
