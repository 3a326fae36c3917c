/*
 * Feeds WarmAgentRestart::restartParked a temporary folder holding agent.json, call.json, both or
 * neither, and compares the ids passed to its stop callback with those each table row expects.
 * Only a readable, non-empty text id with no call under way should reach the callback.
 */
#include "setup/WarmAgentRestart.h"

#include "support/TempHome.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

struct RestartCase {
    const char* name;
    const char* agent; // agent.json, or nullptr for none
    bool onCall;       // call.json exists
    QStringList stopped;
    friend void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
};

const RestartCase restartCases[] = {
    {"parkedAgentIsStopped", R"({"id": "agent-1", "pid": 5})", false, {"agent-1"}},
    {"liveCallStopsNothing", R"({"id": "agent-1"})", true, {}},
    {"emptyId", R"({"id": ""})", false, {}},
    {"noId", R"({"pid": 5})", false, {}},
    {"idNotText", R"({"id": 7})", false, {}},
    {"notJson", "agent-1", false, {}},
    {"noFile", nullptr, false, {}},
};

class RestartTest : public testing::TestWithParam<RestartCase> {};

TEST_P(RestartTest, StopsOnlyAParkedRecordedAgent) {
    TempHome root;
    if (GetParam().agent) root.write("agent.json", GetParam().agent);
    if (GetParam().onCall) root.write("call.json", R"({"env": "prod", "call": "c", "at": 1})");
    QStringList stopped;
    // The callback only collects the id and deletes nothing, so an agent.json missing afterwards
    // could only have been removed by restartParked itself, which must leave that to the stop.
    WarmAgentRestart::restartParked(root.path(), [&](const QString& id) { stopped << id; });
    EXPECT_EQ(stopped, GetParam().stopped);
    if (GetParam().agent) {
        EXPECT_TRUE(QFileInfo::exists(root.file("agent.json"))) << "only the stop removes agent.json";
    }
}

INSTANTIATE_TEST_SUITE_P(WarmAgentRestart, RestartTest, testing::ValuesIn(restartCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
