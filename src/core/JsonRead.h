// Reading other programs' JSON the same way everywhere: a whole answer that must be one object, and
// numbers that must be whole.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace JsonRead {
// The bytes as one JSON object; nothing for anything else (not JSON, an array, a bare value).
std::optional<QJsonObject> object(const QByteArray& bytes);
// A JSON number that is a whole number an int holds; nothing for anything else.
std::optional<int> integer(const QJsonValue& value);
// The same for a 64-bit integer: counts and ids that may pass 2^31 are never cut to a wrong value.
std::optional<qint64> integer64(const QJsonValue& value);
} // namespace JsonRead
