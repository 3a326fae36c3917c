// A notebook log line parsed by simdjson and read exactly the way LogRecord's Qt reader reads it, so that
// a long call's catch-up spends its time on the cards and not on parsing. A line simdjson might read
// differently from Qt is left to Qt.
#pragma once

#include "notebook/LogRecord.h"

#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <optional>
#include <simdjson.h>

namespace SimdRecord {

class Object;

class Value {
public:
    Value() = default; // a key the object does not have
    explicit Value(simdjson::dom::element element) : element_(element), present_(true) {}

    bool isString() const { return is(simdjson::dom::element_type::STRING); }
    bool isBool() const { return is(simdjson::dom::element_type::BOOL); }
    bool isArray() const { return is(simdjson::dom::element_type::ARRAY); }
    bool isObject() const { return is(simdjson::dom::element_type::OBJECT); }
    QString toString() const;
    QString toRepeatedString() const;
    bool toBool() const;
    std::optional<double> number() const;
    std::optional<qint64> integer() const;
    Object toObject() const;
    qsizetype size() const;
    template<typename Visit> void forEach(Visit&& visit) const {
        simdjson::dom::array array;
        if (!present_ || element_.get(array) != simdjson::SUCCESS) return;
        for (simdjson::dom::element element : array)
            visit(Value(element));
    }

private:
    bool is(simdjson::dom::element_type type) const { return present_ && element_.type() == type; }
    std::string_view utf8() const;

    simdjson::dom::element element_;
    bool present_ = false;
};

class Object {
public:
    Object() = default; // no members
    explicit Object(simdjson::dom::object object) : object_(object), present_(true) {}
    // The value under `key`; of repeated keys the last one, as Qt keeps it.
    Value value(QLatin1StringView key) const;

private:
    simdjson::dom::object object_;
    bool present_ = false;
};

// The line's object, valid until the next parse on this thread; nothing when the line is better left to
// Qt: not a JSON object as simdjson reads it, longer than a card line ever is, or holding a number so
// small that Qt refuses it where simdjson reads 0.
std::optional<Object> parse(QByteArrayView line);

// The longest line given to simdjson: its parser keeps memory for the longest line it has read.
constexpr qsizetype lineLimit = 64 * 1024;
// Texts up to this many bytes that many records repeat (labels, sources, links) share one copy.
constexpr qsizetype repeatedLimit = 96;

} // namespace SimdRecord
