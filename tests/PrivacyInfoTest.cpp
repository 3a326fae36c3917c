/*
 * Checks where the companion gets its usage descriptions from and which of them it reports as
 * missing. infoFor picks the enclosing application's Info.plist when there is a readable one and
 * otherwise falls back to the map passed in. missingUsageKeys then goes over the chosen map, and a
 * table of cases fixes its result and order.
 */
#include "core/PrivacyInfo.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {

QByteArray plist(const QByteArray& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
           "</dict></plist>\n";
}

const QByteArray bothKeys = "<key>NSMicrophoneUsageDescription</key><string>Ask privately.</string>"
                            "<key>NSSpeechRecognitionUsageDescription</key><string>Hear it.</string>";

TEST(PrivacyInfo, NestedCompanionReadsTheEnclosingApplication) {
    TempHome home;
    home.write("Pavix.app/Contents/Info.plist", plist(bothKeys));
    // The companion's own map holds no usage description, so the values found below can only come
    // from the enclosing application's file.
    const QMap<QString, QString> own{{"CFBundleIdentifier", "org.pavix.kiv"}};
    const auto info = PrivacyInfo::infoFor(home.file("Pavix.app/Contents/Helpers/Pavix Kiv.app"), own);
    EXPECT_EQ(info.value("NSMicrophoneUsageDescription"), "Ask privately.");
    EXPECT_TRUE(PrivacyInfo::missingUsageKeys(info).isEmpty());
}

TEST(PrivacyInfo, StandaloneOrUnreadableEnclosingUsesItsOwn) {
    TempHome home;
    const QMap<QString, QString> own{{"NSMicrophoneUsageDescription", "mine"}};
    // No application folder surrounds this path, so the map comes back as it was given.
    EXPECT_EQ(PrivacyInfo::infoFor(home.file("Pavix Kiv.app"), own), own);
    // Nested in a folder that looks like an application but has no readable Info.plist.
    EXPECT_EQ(PrivacyInfo::infoFor(home.file("Broken.app/Contents/Helpers/Pavix Kiv.app"), own), own);
    // The companion's own ".app/Contents/" at the very end is not an enclosing application.
    EXPECT_EQ(PrivacyInfo::infoFor(home.file("Pavix Kiv.app/Contents/"), own), own);
}

struct MissingCase {
    const char* name;
    QMap<QString, QString> info;
    QStringList missing;
    // googletest finds this friend by the type of its argument and prints the case name in a
    // failure; without it the report would show raw bytes.
    friend void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }
};

class MissingKeys : public testing::TestWithParam<MissingCase> {};

// The lists are compared in order, so the microphone key has to come before the speech key when
// both are missing. A present key must not be named at all.
TEST_P(MissingKeys, NamesTheKeysInOrder) {
    EXPECT_EQ(PrivacyInfo::missingUsageKeys(GetParam().info), GetParam().missing);
}

// The last argument turns each case name into the test's name, so a name may hold only letters and
// digits and must not occur twice.
INSTANTIATE_TEST_SUITE_P(
    PrivacyInfo, MissingKeys,
    testing::Values(
        MissingCase{"both",
                    {{"NSMicrophoneUsageDescription", "a"}, {"NSSpeechRecognitionUsageDescription", "b"}},
                    {}},
        MissingCase{"none", {}, {"NSMicrophoneUsageDescription", "NSSpeechRecognitionUsageDescription"}},
        MissingCase{"emptyCountsAsMissing",
                    {{"NSMicrophoneUsageDescription", ""}, {"NSSpeechRecognitionUsageDescription", "b"}},
                    {"NSMicrophoneUsageDescription"}},
        MissingCase{
            "speechOnly", {{"NSMicrophoneUsageDescription", "a"}}, {"NSSpeechRecognitionUsageDescription"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
