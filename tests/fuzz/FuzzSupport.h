// What the fuzz targets share: an invariant check that stops the run with a message (libFuzzer then keeps
// the input), a strict JSON test, and a reader that turns the fuzzer's bytes into choices.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#define FUZZ_CHECK(condition, ...)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "invariant failed at %s:%d: %s\n  ", __FILE__, __LINE__, #condition);       \
            std::fprintf(stderr, __VA_ARGS__);                                                               \
            std::fputc('\n', stderr);                                                                        \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

namespace Fuzz {

// Whether a strict parser (valid UTF-8, no lone surrogates, nothing after the value) accepts the text.
inline bool strictlyParses(const QByteArray& json) {
    return nlohmann::json::accept(json.constData(), json.constData() + json.size());
}

// Small numbers taken from the front of the input, then the rest as data.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() {
        if (at_ >= size_) return 0;
        return data_[at_++];
    }
    // The bytes not taken yet.
    QByteArray rest() const {
        return QByteArray(reinterpret_cast<const char*>(data_ + at_), qsizetype(size_ - at_));
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A small deterministic generator, seeded from the input, for choices that should not shift the data.
class Choices {
public:
    explicit Choices(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // A number in [low, high].
    int between(int low, int high) { return low + int(next() % uint32_t(high - low + 1)); }

private:
    uint32_t state_;
};

// UTF-16 code units straight from the bytes, two by two, so that any unit (a lone surrogate too) is one
// mutation away.
inline QString units(const QByteArray& bytes) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype at = 0; at < text.size(); ++at)
        text[at] = QChar(char16_t(uint8_t(bytes[2 * at]) | uint8_t(bytes[2 * at + 1]) << 8));
    return text;
}

} // namespace Fuzz
