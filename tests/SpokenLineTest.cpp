// Reading the transcript stream's two event kinds, and its strict time stamps.
#include "core/SpokenLine.h"

#include <gtest/gtest.h>

namespace {

// Midnight UTC on 1 January 2026, passed to parse as the moment the line was read. The event times
// in the rows fall four or five seconds later, so a result that carries readAt can only have come
// from the fallback.
const QDateTime readAt = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);

// Builds expected times with Qt's own ISO parser instead of SharedApp::time, so a mistake in the
// strict parser can't hide by appearing on both sides of a comparison.
QDateTime utc(const char* text) {
    return QDateTime::fromString(text, Qt::ISODateWithMs).toUTC();
}

struct TimeRow {
    const char* name;
    const char* text;
    std::optional<qint64> ms; // since 1970, or nothing when it must not parse
};

// The fixture holds no state. It gives the rows a suite to belong to, so each row runs and fails
// as a test of its own.
class TimeStamps : public testing::TestWithParam<TimeRow> {};

TEST_P(TimeStamps, ParseOnlyWithFractionalSeconds) {
    const auto parsed = SharedApp::time(GetParam().text);
    // Rows that must not parse end here, since the checks below dereference both optionals. The
    // message shows which time was read by mistake.
    if (!GetParam().ms) {
        EXPECT_FALSE(parsed) << parsed->toString(Qt::ISODateWithMs).toStdString();
        return;
    }
    // ASSERT rather than EXPECT, because the next line dereferences the result.
    ASSERT_TRUE(parsed);
    // Compares instants, not the written offset: 01:00 at +01:00 and 19:30 on the previous day at
    // -04:30 are both midnight UTC, so both rows expect the same number.
    EXPECT_EQ(parsed->toMSecsSinceEpoch(), *GetParam().ms);
}

// A fraction of any tested length is accepted, with .5 read as 500 ms and .123456 as 123 ms. The
// zone is as mandatory as the fraction, and a leading space is enough to refuse the text. The last
// argument names each test after its row, so names must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimeStamps,
    testing::Values(TimeRow{"Milliseconds", "2026-01-01T00:00:00.250Z", 1'767'225'600'250},
                    TimeRow{"OneDigit", "2026-01-01T00:00:01.5Z", 1'767'225'601'500},
                    TimeRow{"Microseconds", "2026-01-01T00:00:00.123456Z", 1'767'225'600'123},
                    TimeRow{"Offset", "2026-01-01T01:00:00.000+01:00", 1'767'225'600'000},
                    TimeRow{"NegativeOffset", "2025-12-31T19:30:00.000-04:30", 1'767'225'600'000},
                    TimeRow{"NoFraction", "2026-01-01T00:00:00Z", std::nullopt},
                    TimeRow{"NoZone", "2026-01-01T00:00:00.250", std::nullopt},
                    TimeRow{"DateOnly", "2026-01-01", std::nullopt},
                    TimeRow{"BadMonth", "2026-13-01T00:00:00.000Z", std::nullopt},
                    TimeRow{"BadHour", "2026-01-01T25:00:00.000Z", std::nullopt},
                    TimeRow{"Spaces", " 2026-01-01T00:00:00.250Z", std::nullopt},
                    TimeRow{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty expected value means the line must yield no spoken line at all, as opposed to one with
// default fields.
struct LineRow {
    const char* name;
    const char* line;
    std::optional<SpokenLine> expected;
};

class SpokenLines : public testing::TestWithParam<LineRow> {};

// Compares the optionals whole, so one check covers both a refused line and every field that
// SpokenLine's equality looks at.
TEST_P(SpokenLines, Parse) {
    EXPECT_EQ(SpokenLine::parse(GetParam().line, readAt), GetParam().expected);
}

// The time comes from "end", else from the event's "time", else from readAt. An "end" that is
// present but malformed goes straight to readAt: row 9 has a good "time" of 00:00:05.000Z and
// still expects readAt. An id that is missing or fractional becomes 0, and a speaker that is
// missing or not a string becomes empty. Text is the one required field: it must be a non-empty
// string, though two blanks count and are kept untrimmed.
INSTANTIATE_TEST_SUITE_P(
    Rows, SpokenLines,
    testing::Values(
        LineRow{"Whole",
                R"({"type":"transcription_finished","id":7,"time":"2026-01-01T00:00:05.000Z",)"
                R"("data":{"text":"Hello there","speaker":"Ada","end":"2026-01-01T00:00:04.500Z"}})",
                SpokenLine{7, "Ada", "Hello there", utc("2026-01-01T00:00:04.500Z")}},
        LineRow{"NoEndTakesTime",
                R"({"type":"transcription_finished","id":8,"time":"2026-01-01T00:00:05.000Z",)"
                R"("data":{"text":"Hi"}})",
                SpokenLine{8, "", "Hi", utc("2026-01-01T00:00:05.000Z")}},
        LineRow{"EndWithoutFractionIsReadTime",
                R"({"type":"transcription_finished","id":9,"time":"2026-01-01T00:00:05.000Z",)"
                R"("data":{"text":"Hi","speaker":"Ada","end":"2026-01-01T00:00:04Z"}})",
                SpokenLine{9, "Ada", "Hi", readAt}},
        LineRow{"NoTimesIsReadTime", R"({"type":"transcription_finished","data":{"text":"  "}})",
                SpokenLine{0, "", "  ", readAt}},
        LineRow{"FractionalIdIsZero", R"({"type":"transcription_finished","id":1.5,"data":{"text":"a"}})",
                SpokenLine{0, "", "a", readAt}},
        LineRow{"SpeakerNotText", R"({"type":"transcription_finished","data":{"text":"a","speaker":3}})",
                SpokenLine{0, "", "a", readAt}},
        LineRow{"MissingText", R"({"type":"transcription_finished","data":{"speaker":"Ada"}})", std::nullopt},
        LineRow{"EmptyText", R"({"type":"transcription_finished","data":{"text":""}})", std::nullopt},
        LineRow{"TextNotString", R"({"type":"transcription_finished","data":{"text":4}})", std::nullopt},
        LineRow{"DataNotObject", R"({"type":"transcription_finished","data":"text"})", std::nullopt},
        LineRow{"NotJSON", R"({"type":"transcription_finished","data":{"text":"a")", std::nullopt},
        LineRow{"Array", R"([{"data":{"text":"a"}}])", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct AppRow {
    const char* name;
    const char* line;
    std::optional<SharedApp> expected;
};

class SharedApps : public testing::TestWithParam<AppRow> {};

// Unlike SpokenLine::parse, this takes no reading time, so there is nothing to fall back on: an
// event whose time is missing or lacks a fraction is refused.
TEST_P(SharedApps, Parse) {
    EXPECT_EQ(SharedApp::parse(GetParam().line), GetParam().expected);
}

// 4294967297 is 2^32 + 1 and would shrink to 1 in a 32-bit integer, so that row proves the event
// id is kept in 64 bits. A missing name is replaced by the app's id, but a name that is present
// and empty stays empty. A missing event id becomes 0, while an empty app id refuses the event.
INSTANTIATE_TEST_SUITE_P(
    Rows, SharedApps,
    testing::Values(
        AppRow{"Whole",
               R"({"type":"shared_content_changed","id":12,"time":"2026-01-01T00:00:05.000Z",)"
               R"("data":{"app":{"id":"org.example.editor","name":"Code Editor"}}})",
               SharedApp{"org.example.editor", "Code Editor", 12, utc("2026-01-01T00:00:05.000Z")}},
        AppRow{"EventIdPast32Bits",
               R"({"type":"shared_content_changed","id":4294967297,"time":"2026-01-01T00:00:05.000Z",)"
               R"("data":{"app":{"id":"org.example.editor"}}})",
               SharedApp{"org.example.editor", "org.example.editor", 4294967297LL,
                         utc("2026-01-01T00:00:05.000Z")}},
        AppRow{"NoNameIsId",
               R"({"type":"shared_content_changed","time":"2026-01-01T00:00:05.000Z",)"
               R"("data":{"app":{"id":"org.example.slides"}}})",
               SharedApp{"org.example.slides", "org.example.slides", 0, utc("2026-01-01T00:00:05.000Z")}},
        AppRow{"EmptyNameStays",
               R"({"type":"shared_content_changed","time":"2026-01-01T00:00:05.000Z",)"
               R"("data":{"app":{"id":"a","name":""}}})",
               SharedApp{"a", "", 0, utc("2026-01-01T00:00:05.000Z")}},
        AppRow{"NoTime", R"({"type":"shared_content_changed","data":{"app":{"id":"a"}}})", std::nullopt},
        AppRow{"TimeWithoutFraction",
               R"({"type":"shared_content_changed","time":"2026-01-01T00:00:05Z","data":{"app":{"id":"a"}}})",
               std::nullopt},
        AppRow{
            "EmptyId",
            R"({"type":"shared_content_changed","time":"2026-01-01T00:00:05.000Z","data":{"app":{"id":""}}})",
            std::nullopt},
        AppRow{"AppNotObject",
               R"({"type":"shared_content_changed","time":"2026-01-01T00:00:05.000Z","data":{"app":"a"}})",
               std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
