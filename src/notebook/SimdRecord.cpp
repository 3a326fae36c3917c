#include "notebook/SimdRecord.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace SimdRecord {
namespace {

using simdjson::dom::element_type;

// Looked up by the bytes as they stand in the parsed line, without making a std::string of them.
struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>()(bytes); }
};

// The texts shared between records, per thread (the fold runs on one); forgotten when it grows large, so
// a log of ever new short texts costs no more than the texts themselves.
class Repeated {
public:
    QString text(std::string_view utf8) {
        const auto found = texts_.find(utf8);
        if (found != texts_.end()) return found->second;
        if (texts_.size() >= capacity) texts_.clear();
        QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
        texts_.emplace(std::string(utf8), text);
        return text;
    }

private:
    static constexpr size_t capacity = 4096;
    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> texts_;
};

Repeated& repeated() {
    thread_local Repeated texts;
    return texts;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Qt refuses a number that is not zero but rounds to zero as a double, where simdjson reads it as 0. Such
// a number has a negative exponent of three digits or more, or at least sixteen zeros in a row: below
// both, any number that is not zero is above 1e-116. Texts that merely look so only take the slower way.
bool mayUnderflow(QByteArrayView line) {
    for (qsizetype at = line.indexOf('-'); at >= 0; at = line.indexOf('-', at + 1)) {
        if (at == 0 || (line[at - 1] != 'e' && line[at - 1] != 'E')) continue;
        if (at + 3 < line.size() && isDigit(line[at + 1]) && isDigit(line[at + 2]) && isDigit(line[at + 3]))
            return true;
    }
    return line.indexOf(QByteArrayView("0000000000000000")) >= 0;
}

} // namespace

std::string_view Value::utf8() const {
    std::string_view bytes;
    if (!present_ || element_.get(bytes) != simdjson::SUCCESS) return {};
    return bytes;
}

bool Value::toBool() const {
    bool value = false;
    if (!present_ || element_.get(value) != simdjson::SUCCESS) return false;
    return value;
}

QString Value::toString() const {
    const std::string_view bytes = utf8();
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString Value::toRepeatedString() const {
    const std::string_view bytes = utf8();
    if (bytes.empty() || qsizetype(bytes.size()) > repeatedLimit)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return repeated().text(bytes);
}

std::optional<double> Value::number() const {
    if (!present_) return std::nullopt;
    int64_t whole = 0;
    uint64_t large = 0;
    double number = 0;
    switch (element_.type()) {
    case element_type::INT64:
        return element_.get(whole) == simdjson::SUCCESS ? std::optional<double>(double(whole)) : std::nullopt;
    case element_type::UINT64:
        return element_.get(large) == simdjson::SUCCESS ? std::optional<double>(double(large)) : std::nullopt;
    case element_type::DOUBLE:
        return element_.get(number) == simdjson::SUCCESS ? std::optional<double>(number) : std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<qint64> Value::integer() const {
    // As JsonRead::integer64 reads Qt's numbers: the double decides whether it is a whole number in range,
    // and an integer written as one is taken exactly.
    const std::optional<double> number = this->number();
    if (!number) return std::nullopt;
    constexpr double limit = 9223372036854775808.0;
    if (*number != std::trunc(*number) || *number < -limit || *number >= limit) return std::nullopt;
    int64_t whole = 0;
    if (element_.type() == element_type::INT64 && element_.get(whole) == simdjson::SUCCESS) return whole;
    return qint64(*number);
}

Object Value::toObject() const {
    simdjson::dom::object object;
    if (!present_ || element_.get(object) != simdjson::SUCCESS) return Object();
    return Object(object);
}

qsizetype Value::size() const {
    simdjson::dom::array array;
    if (!present_ || element_.get(array) != simdjson::SUCCESS) return 0;
    return qsizetype(array.size());
}

Value Object::value(QLatin1StringView key) const {
    Value found;
    if (!present_) return found;
    const std::string_view wanted(key.data(), size_t(key.size()));
    for (const simdjson::dom::key_value_pair field : object_) {
        if (field.key == wanted) found = Value(field.value);
    }
    return found;
}

std::optional<Object> parse(QByteArrayView line) {
    if (line.size() > lineLimit || mayUnderflow(line)) return std::nullopt;
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(line.data(), size_t(line.size())).get(root) != simdjson::SUCCESS) return std::nullopt;
    simdjson::dom::object object;
    if (root.get_object().get(object) != simdjson::SUCCESS) return std::nullopt;
    return Object(object);
}

} // namespace SimdRecord
