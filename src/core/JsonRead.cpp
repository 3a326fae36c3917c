#include "core/JsonRead.h"

#include <QJsonDocument>
#include <climits>

namespace JsonRead {

std::optional<QJsonObject> object(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

std::optional<int> integer(const QJsonValue& value) {
    // JSON numbers are doubles: 1.5 or 1e12 is no id.
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (number != double(qint64(number)) || number < INT_MIN || number > INT_MAX) return std::nullopt;
    return int(number);
}

} // namespace JsonRead
