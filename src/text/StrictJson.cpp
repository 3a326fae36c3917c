/*
 * Rebuilds JSON values with their surrogates paired and writes them out. The two wellFormed()
 * overloads call each other, so the recursion goes as deep as the document nests. compact() runs
 * that pass on every call, without asking mayHoldSurrogates().
 */
#include "text/StrictJson.h"

#include "text/TextChars.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace StrictJson {

QJsonObject wellFormed(const QJsonObject& object) {
    QJsonObject cleaned;
    // Keys that differ only in lone surrogates become equal here, and the later insert replaces
    // the earlier value.
    for (auto member = object.begin(); member != object.end(); ++member)
        cleaned.insert(TextChars::withPairedSurrogates(member.key()), wellFormed(member.value()));
    return cleaned;
}

QJsonValue wellFormed(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return TextChars::withPairedSurrogates(value.toString());
    case QJsonValue::Object:
        return wellFormed(value.toObject());
    case QJsonValue::Array: {
        QJsonArray cleaned;
        for (const auto& element : value.toArray())
            cleaned.append(wellFormed(element));
        return cleaned;
    }
    default:
        return value;
    }
}

// True is only a maybe: a valid pair, or an escaped backslash before "ud83d", also gives it.
bool mayHoldSurrogates(QByteArrayView json) {
    // "\uD800" to "\uDFFF", in either case; raw bytes never hold one, Qt refuses them as bad UTF-8.
    for (qsizetype at = json.indexOf("\\u"); at >= 0 && at + 3 < json.size();
         at = json.indexOf("\\u", at + 2)) {
        const char high = json[at + 2];
        // Setting this bit lowers A to F and leaves digits unchanged.
        const char next = char(json[at + 3] | 0x20);
        if ((high == 'd' || high == 'D') && ((next >= '8' && next <= '9') || (next >= 'a' && next <= 'f')))
            return true;
    }
    return false;
}

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(wellFormed(object)).toJson(QJsonDocument::Compact);
}

} // namespace StrictJson
