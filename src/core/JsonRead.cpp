#include "core/JsonRead.h"

#include <QJsonDocument>
#include <climits>
#include <cmath>

namespace JsonRead {

std::optional<QJsonObject> object(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<int> integer(const QJsonValue& value) {
    // 1e12 is a whole number, but no int id.
    const std::optional<qint64> whole = integer64(value);
    if (!whole || *whole < INT_MIN || *whole > INT_MAX) return std::nullopt;
    return int(*whole);
}

std::optional<qint64> integer64(const QJsonValue& value) {
    // JSON numbers are doubles: 1.5 is no id.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    // 2^63 is the first double past the largest qint64; every whole double below it converts exactly.
    constexpr double limit = 9223372036854775808.0;
    if (number != std::trunc(number) || number < -limit || number >= limit) return std::nullopt;
    // Parsed as an integer the value is exact; through a double it is the nearest one that was written.
    return value.toInteger(qint64(number));
}

} // namespace JsonRead
