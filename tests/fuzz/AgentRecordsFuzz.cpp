// The warm agent's records as the agent watch and the keeper read them (status.json, agent.json and the
// Claude Code transcript): no input crashes a parser, and the newest meaningful transcript line found from
// the end of a block is the one a plain line-by-line reading finds.
// Covers: core/AgentRecords.cpp
#include "FuzzSupport.h"
#include "core/AgentRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'767'225'600'000, Qt::UTC);

    const auto state = BootState::parse(bytes);
    if (state) {
        FUZZ_CHECK(state->startedAt == state->at, "a parsed phase starts when it was written");
        for (const char* next : {"starting", "listening", "connecting"}) {
            const QDateTime start = BootState::runStart(state, next, now);
            FUZZ_CHECK(start == now || start == state->startedAt, "a run starts now or when the last began");
        }
    }
    if (const auto info = AgentInfo::parse(bytes))
        FUZZ_CHECK(!info->sessionId.isNull() || info->id.isNull(), "an agent without a session id");
    AgentRecord::parse(bytes);

    std::optional<AgentLine> expected;
    const QList<QByteArray> lines = bytes.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend() && !expected; ++line)
        expected = AgentLine::parse(*line, now);
    const auto last = AgentLine::last(bytes, now);
    FUZZ_CHECK(last == expected, "the newest line read from the end differs from a plain reading");
    return 0;
}
