// One notebook log record as the fold reads it: the same questions (a key's value, its kind, a text, a
// whole number) answered the same way by Qt's JSON values and by the faster line parser the fold uses,
// and the card items (links, actions, options, lists of texts) built from either.
#pragma once

#include "core/JsonRead.h"
#include "notebook/PadRecords.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace LogRecord {

class QtObject;

// A value read through Qt: the reference every other reader must agree with.
class QtValue {
public:
    QtValue() = default;
    explicit QtValue(const QJsonValue& value) : value_(value) {}

    bool isString() const { return value_.isString(); }
    bool isBool() const { return value_.isBool(); }
    bool isArray() const { return value_.isArray(); }
    bool isObject() const { return value_.isObject(); }
    // The text of a string (else ""); a text that many records repeat may be shared between them.
    QString toString() const { return value_.toString(); }
    QString toRepeatedString() const { return value_.toString(); }
    bool toBool() const { return value_.toBool(); }
    // Any JSON number as a double; nothing for the rest.
    std::optional<double> number() const {
        return value_.isDouble() ? std::optional<double>(value_.toDouble()) : std::nullopt;
    }
    std::optional<qint64> integer() const { return JsonRead::integer64(value_); }
    QtObject toObject() const;
    // The elements of an array, in order; nothing for the rest.
    qsizetype size() const { return value_.isArray() ? value_.toArray().size() : 0; }
    template<typename Visit> void forEach(Visit&& visit) const {
        const QJsonArray array = value_.toArray(); // const: looping over a temporary would detach it
        for (const QJsonValue& element : array)
            visit(QtValue(element));
    }

private:
    QJsonValue value_;
};

class QtObject {
public:
    explicit QtObject(const QJsonObject& object) : object_(object) {}
    QtValue value(QLatin1StringView key) const { return QtValue(object_.value(key)); }

private:
    QJsonObject object_;
};

inline QtObject QtValue::toObject() const {
    return QtObject(value_.toObject());
}

// The text under `key` when it is a string, else "".
template<typename Object> QString textOf(const Object& object, QLatin1StringView key) {
    return object.value(key).toString();
}

// The value as a list of texts, or nothing when it is not an array holding strings only.
template<typename Value> QStringList strings(const Value& value, bool repeated = false) {
    if (!value.isArray()) return {};
    QStringList texts;
    texts.reserve(value.size());
    bool all = true;
    value.forEach([&](const auto& element) {
        if (!all) return;
        if (!element.isString()) {
            all = false;
            return;
        }
        texts.append(repeated ? element.toRepeatedString() : element.toString());
    });
    return all ? texts : QStringList();
}

// A link item survives only with a string title (may be empty) and a url beginning with "http".
template<typename Value> std::optional<PadLink> link(const Value& item) {
    if (!item.isObject()) return std::nullopt;
    const auto object = item.toObject();
    const auto title = object.value(QLatin1StringView("title"));
    const auto url = object.value(QLatin1StringView("url"));
    if (!title.isString() || !url.isString()) return std::nullopt;
    QString address = url.toRepeatedString();
    if (!address.startsWith(QLatin1StringView("http"), Qt::CaseSensitive)) return std::nullopt;
    return PadLink{title.toRepeatedString(), std::move(address)};
}

template<typename Value> QList<PadLink> links(const Value& value) {
    QList<PadLink> found;
    if (!value.isArray()) return found;
    found.reserve(value.size());
    value.forEach([&](const auto& element) {
        if (auto item = link(element)) found.append(std::move(*item));
    });
    return found;
}

template<typename Object> std::optional<PadAction> action(const Object& item) {
    const auto label = item.value(QLatin1StringView("label"));
    if (!label.isString()) return std::nullopt;
    PadAction made;
    made.label = label.toRepeatedString();
    if (made.label.isEmpty()) return std::nullopt;
    const auto type = item.value(QLatin1StringView("type"));
    if (!type.isString()) return std::nullopt;
    const QString kind = type.toRepeatedString();
    if (kind == QLatin1StringView("copy")) {
        made.kind = PadAction::Kind::Copy;
        made.text = textOf(item, QLatin1StringView("text"));
    } else if (kind == QLatin1StringView("email")) {
        made.kind = PadAction::Kind::Email;
        made.to = item.value(QLatin1StringView("to")).toRepeatedString();
        made.subject = textOf(item, QLatin1StringView("subject"));
        made.body = textOf(item, QLatin1StringView("body"));
    } else if (kind == QLatin1StringView("open")) {
        made.kind = PadAction::Kind::Open;
        made.url = textOf(item, QLatin1StringView("url"));
    } else if (kind == QLatin1StringView("do")) {
        made.kind = PadAction::Kind::Run;
        made.prompt = textOf(item, QLatin1StringView("prompt"));
    } else {
        return std::nullopt;
    }
    return made;
}

// The items that make an action, in order; anything but an array gives none.
template<typename Value> QList<PadAction> actions(const Value& value) {
    QList<PadAction> found;
    if (!value.isArray()) return found;
    found.reserve(value.size());
    value.forEach([&](const auto& element) {
        if (!element.isObject()) return;
        if (auto item = action(element.toObject())) found.append(std::move(*item));
    });
    return found;
}

template<typename Object> std::optional<PadOption> option(const Object& item) {
    const auto name = item.value(QLatin1StringView("name"));
    if (!name.isString()) return std::nullopt;
    PadOption made;
    made.name = name.toString();
    if (made.name.isEmpty()) return std::nullopt;
    made.pros = strings(item.value(QLatin1StringView("pros")));
    made.cons = strings(item.value(QLatin1StringView("cons")));
    const auto state = item.value(QLatin1StringView("state"));
    made.state = PadOption::stateFrom(state.toRepeatedString()).value_or(PadOption::State::Open);
    return made;
}

// One stray value spoils the list: it is not a list of option items any more.
template<typename Value> QList<PadOption> options(const Value& value) {
    QList<PadOption> found;
    if (!value.isArray()) return found;
    found.reserve(value.size());
    bool spoilt = false;
    value.forEach([&](const auto& element) {
        if (spoilt) return;
        if (!element.isObject()) {
            spoilt = true;
            return;
        }
        if (auto item = option(element.toObject())) found.append(std::move(*item));
    });
    return spoilt ? QList<PadOption>() : found;
}

} // namespace LogRecord
