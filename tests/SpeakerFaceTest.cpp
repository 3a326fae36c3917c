// Finding a speaker's picture in the wiki's avatars folder: by user id, else by the name's slug; slugs,
// initials by grapheme, and the 30 s listing cache.
#include "voice/SpeakerFace.h"

#include "platform/Clock.h"
#include "support/TempHome.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace SpeakerFace;

// Letters are lowered, each run of other characters becomes one hyphen, and none is left at the
// ends: "Blue  Team!" gives "blue-team". Digits and accented letters stay, and a name of
// punctuation alone gives an empty slug.
TEST(SpeakerFace, Slugs) {
    struct Row {
        const char* name;
        const char* slug;
    };
    for (const Row& row : {Row{"Blue-Green Desk (QA)", "blue-green-desk-qa"}, Row{"Blue  Team!", "blue-team"},
                           Row{"blue team", "blue-team"}, Row{"!!! ...", ""},
                           Row{"Tomás Oyelaran", "tomás-oyelaran"}, Row{"R2 D2", "r2-d2"}, Row{"", ""}})
        EXPECT_EQ(slug(QString::fromUtf8(row.name)), QString::fromUtf8(row.slug)) << row.name;
}

TEST(SpeakerFace, InitialsByGrapheme) {
    struct Row {
        const char* name;
        const char* initials;
    };
    // At most two words count, so "blue team north" gives BT. The last `B` of the combining row
    // stands in a literal of its own, because otherwise the hex escape before it would swallow it
    // as another digit.
    for (const Row& row : {Row{"blue team north", "BT"}, Row{"blue", "B"}, Row{"", ""}, Row{"  ", ""},
                           Row{"\xC3\xA9milie roux", "\xC3\x89R"}, // é
                           Row{"e\xCC\x81lodie b", "E\xCC\x81"
                                                   "B"}, // e + combining acute stays whole
                           Row{"\xF0\x9F\x98\x80 smile", "\xF0\x9F\x98\x80S"}}) // an emoji outside the BMP
        EXPECT_EQ(initials(QString::fromUtf8(row.name)), QString::fromUtf8(row.initials)) << row.name;
}

TEST(SpeakerFace, MatchByIdBeforeSlug) {
    const QStringList files{"blue-team.png", "blue-team_2.png", "north_17.jpg", "notes.txt"};
    struct Row {
        const char* name;
        std::optional<int> id;
        std::optional<QString> file;
        QString pageId;
    };
    // An id matches the `_17` before the extension, whatever the name is. Id 9 has no file, so the
    // slug decides and finds blue-team.png, while the page id still uses the 9. "Blue" finds
    // nothing, because the slug has to match the whole file name.
    const Row rows[] = {
        {"North Desk", 17, "north_17.jpg", "speaker/17"},
        {"Blue Team", std::nullopt, "blue-team.png", "speaker/blue-team"},
        {"Blue Team", 9, "blue-team.png", "speaker/9"},
        {"Blue Team", 2, "blue-team_2.png", "speaker/2"},
        {"Nobody", std::nullopt, std::nullopt, "speaker/nobody"},
        {"!!!", 17, "north_17.jpg", "speaker/17"},
        {"!!!", std::nullopt, std::nullopt, "speaker/"},
        {"Blue", std::nullopt, std::nullopt, "speaker/blue"},
    };
    for (const Row& row : rows) {
        const Face found = face("/wiki/people/avatars", files, row.id, row.name);
        EXPECT_EQ(match(files, row.id, row.name), row.file) << row.name;
        EXPECT_EQ(found.pageId, row.pageId) << row.name;
        EXPECT_EQ(found.avatarPath,
                  row.file ? std::optional("/wiki/people/avatars/" + *row.file) : std::nullopt);
        EXPECT_EQ(found.name, row.name);
    }
}

TEST(SpeakerFace, TheFolderIsListedAtMostEveryThirtySeconds) {
    TempHome home;
    ManualClock clock;
    const QString dir = home.file("wiki/people/avatars");
    setFolder(dir, &clock);
    EXPECT_EQ(subject(17, "North Desk").avatarPath, std::nullopt) << "no folder: initials";
    // Creates the folder only after the first lookup, so the remembered listing is that of a
    // missing folder. At exactly 30 s it still holds; at 30.001 s the folder is read again.
    home.write("wiki/people/avatars/north_17.jpg", "not really a picture");
    clock.advance(30);
    EXPECT_EQ(subject(17, "North Desk").avatarPath, std::nullopt) << "within 30 s the listing stays";
    clock.advance(0.001);
    EXPECT_EQ(subject(17, "North Desk").avatarPath, dir + "/north_17.jpg");
    QFile::remove(dir + "/north_17.jpg");
    // Counted from the listing at 30.001 s, so 31 s more make it stale and the removed picture
    // disappears.
    clock.advance(31);
    EXPECT_EQ(subject(17, "North Desk").avatarPath, std::nullopt);
    EXPECT_EQ(subject(17, "North Desk").initials, "ND");
    // The folder set above is kept outside the test, while `home` and `clock` end with it, so it
    // is set once more before they go.
    setFolder(QString());
}
