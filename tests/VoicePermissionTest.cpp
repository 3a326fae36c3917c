/*
 * Checks how the microphone and speech permissions combine into one voice state, and which prompts
 * a request raises. A table drives a scripted authority through reading the state, requesting, and
 * reading again. A second authority answers late from another thread, to show that the request
 * blocks until the prompts are answered.
 */
#include "setup/VoicePermission.h"

#include "support/ScriptedAuthority.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Kind = Permissions::Kind;
using Status = Permissions::Status;
using VoicePermission::State;

// Holds the descriptions that are missing, so an empty list means that all are declared.
const QStringList declared{};
const QStringList missing{"NSMicrophoneUsageDescription"};

struct VoiceCase {
    const char* name;
    QStringList missing;
    Status microphone, speech;
    Status microphoneAnswer; // what a microphone prompt answers
    State before;
    // The exact prompts in order; empty when the request must not ask at all.
    QList<Kind> asked;
    State after;
    friend void PrintTo(const VoiceCase& c, std::ostream* os) { *os << c.name; }
};

const State allowed{State::Kind::Allowed, {}};
const State notAsked{State::Kind::NotAsked, {}};
const State unavailable{State::Kind::Unavailable, {}};
const State micDenied{State::Kind::Denied, "Microphone"};
const State speechDenied{State::Kind::Denied, "SpeechRecognition"};

// A missing description outranks both statuses. The microphone is judged first: once denied or
// restricted, speech is not asked for, and while it is undetermined the state is NotAsked even if
// speech is already denied.
const VoiceCase voiceCases[] = {
    {"descriptionsMissing",
     missing,
     Status::NotDetermined,
     Status::NotDetermined,
     Status::Authorized,
     unavailable,
     {},
     unavailable},
    {"bothNeverAsked",
     declared,
     Status::NotDetermined,
     Status::NotDetermined,
     Status::Authorized,
     notAsked,
     {Kind::Microphone, Kind::Speech},
     allowed},
    {"speechNeverAsked",
     declared,
     Status::Authorized,
     Status::NotDetermined,
     Status::Authorized,
     notAsked,
     {Kind::Speech},
     allowed},
    {"microphoneDenied",
     declared,
     Status::Denied,
     Status::NotDetermined,
     Status::Authorized,
     micDenied,
     {},
     micDenied},
    {"microphoneRestricted",
     declared,
     Status::Restricted,
     Status::Authorized,
     Status::Authorized,
     micDenied,
     {},
     micDenied},
    {"speechAlreadyDenied",
     declared,
     Status::NotDetermined,
     Status::Denied,
     Status::Authorized,
     notAsked,
     {Kind::Microphone},
     speechDenied},
    {"microphoneRefusedAtThePrompt",
     declared,
     Status::NotDetermined,
     Status::NotDetermined,
     Status::Denied,
     notAsked,
     {Kind::Microphone},
     micDenied},
    {"bothAllowed",
     declared,
     Status::Authorized,
     Status::Authorized,
     Status::Authorized,
     allowed,
     {},
     allowed},
};

class VoiceTest : public testing::TestWithParam<VoiceCase> {};

TEST_P(VoiceTest, ReadsAndAsksInOrder) {
    const VoiceCase& c = GetParam();
    ScriptedAuthority authority(c.microphone, c.speech);
    authority.answer(Kind::Microphone, c.microphoneAnswer);
    EXPECT_EQ(VoicePermission::stateGiven(c.missing, authority), c.before);
    VoicePermission::requestGiven(c.missing, authority);
    // Read after both calls, so a prompt raised by merely reading the state would be counted too.
    EXPECT_EQ(authority.requests(), c.asked);
    EXPECT_EQ(VoicePermission::stateGiven(c.missing, authority), c.after);
}

INSTANTIATE_TEST_SUITE_P(VoicePermission, VoiceTest, testing::ValuesIn(voiceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The system answers on its own thread, some time after the prompt went up.
class LateAuthority final : public Permissions::Authority {
public:
    Status status(Kind kind) const override {
        return answered_[int(kind)] ? Status::Authorized : Status::NotDetermined;
    }
    void request(Kind kind, std::function<void(Status)> done) override {
        // The detached thread uses `this`, so the authority must live until `done` is called. The
        // flag is set before that call, so whoever `done` wakes already reads Authorized.
        std::thread([this, kind, done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            answered_[int(kind)] = true;
            done(Status::Authorized);
        }).detach();
    }

private:
    // Indexed by the kind's integer value, which must therefore be 0 or 1. Atomic because the
    // prompt threads write while the test's thread may read.
    std::atomic<bool> answered_[2]{false, false};
};

TEST(VoicePermission, RequestReturnsOnlyOnceBothPromptsAreAnswered) {
    LateAuthority authority;
    QElapsedTimer timer;
    timer.start();
    VoicePermission::requestGiven({}, authority);
    // Two prompts of 150 ms one after the other take 300 ms, less 10 for timer slack; asked side
    // by side they would take about 150 and fail.
    EXPECT_GE(timer.elapsed(), 290);
    EXPECT_EQ(VoicePermission::stateGiven({}, authority), allowed);
}

} // namespace
