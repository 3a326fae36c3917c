/*
 * Tests the round avatar that shows a person's picture or, without one, initials on a tinted disc.
 * The tint and initials are checked as plain functions of text, and the drawing by rendering the
 * widget into a transparent image and sampling pixels. The cache tests write picture files and set
 * their modification dates by hand, since that date decides whether a picture is read again. The
 * cache is reached through static functions and shared between tests, so temporary folders keep
 * their paths apart.
 */
#include "ui/PersonAvatar.h"

#include "platform/Log.h"
#include "support/TempHome.h"
#include "ui/Theme.h"

#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

TEST(AvatarTintTest, FollowsTheKeyThroughTheSixSlots) {
    struct Row {
        const char* name;
        QString key;
        quint32 hash;
        QColor colour;
    };
    // The hash starts at 5381 and takes hash * 33 + character: for "a", 5381 * 33 + 97 = 177670.
    // The empty key keeps the start value. Divided by six, the three hashes leave 3, 5 and 4, so
    // the rows cover three different slots.
    const Row rows[] = {{"abc", "abc", 193485963u, Pavix::purpleLight},
                        {"empty", "", 5381u, Pavix::blue},
                        {"a", "a", 177670u, Pavix::green}};
    for (const Row& row : rows) {
        EXPECT_EQ(PersonAvatar::tintHash(row.key), row.hash) << row.name;
        EXPECT_EQ(PersonAvatar::tint(row.key), row.colour) << row.name;
    }
}

// The emoji is U+1F600, or 128512, so its hash is 177573 + 128512 = 306085.
TEST(AvatarTintTest, HashesUnicodeScalarsAndWraps) {
    // One scalar outside the BMP counts once, not as its two UTF-16 halves.
    EXPECT_EQ(PersonAvatar::tintHash(QString::fromUtf8("😀")), 5381u * 33 + 0x1F600);
    // A long key wraps around in 32 bits instead of overflowing.
    quint32 expected = 5381;
    // 200 characters far exceed what 32 bits can hold. Unsigned arithmetic wraps by definition, so
    // the loop gives a dependable expected value.
    const QString key(200, 'z');
    for (int i = 0; i < key.size(); ++i)
        expected = expected * 33 + 'z';
    EXPECT_EQ(PersonAvatar::tintHash(key), expected);
}

TEST(AvatarInitialsTest, FirstLettersOfFirstAndLastWords) {
    struct Row {
        QString name;
        QString initials;
    };
    // Middle words are skipped, a single word gives one letter, and a hyphenated name counts as
    // one word. An "e" followed by a combining accent is two code points but one letter, so the
    // accent must stay with it.
    const Row rows[] = {{"Ada Lovelace", "AL"},
                        {"ada king lovelace", "AL"},
                        {"Madonna", "M"},
                        {"  Jean-Luc   Picard ", "JP"},
                        {"émile zola", "ÉZ"},
                        {QString::fromUtf8("e\u0301mile Zola"), QString::fromUtf8("E\u0301Z")},
                        {"", ""},
                        {"   ", ""}};
    for (const Row& row : rows)
        EXPECT_EQ(PersonAvatar::initials(row.name), row.initials) << qPrintable(row.name);
}

// The transparent start lets tests read coverage from alpha. Passing DrawChildren alone leaves out
// the window background, which would otherwise fill the corners.
QImage render(const Subject& subject, int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    PersonAvatar avatar(subject, side);
    avatar.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

QString writePicture(const TempHome& home, const QString& name, QSize size, QColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = home.file(name);
    // The function returns a value, so a failed save is reported but doesn't stop the test.
    EXPECT_TRUE(picture.save(path, "PNG"));
    return path;
}

// setFileTime needs an open file, and ReadWrite opens it without truncating the picture.
void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Compares the colour channels one by one and ignores alpha, which callers check separately.
bool near(QColor a, QColor b, int tolerance = 12) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

TEST(PersonAvatarRenderTest, InitialsOnATintedDiscClippedToACircle) {
    const Subject subject{"abc", "Ada Lovelace", "AL", std::nullopt};
    const QImage image = render(subject, 48);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "corners lie outside the circle";
    // Near the rim, away from the letters: the tint at 0.35 opacity (plus the faint glass edge).
    const QColor disc = image.pixelColor(24, 6);
    // 0.35 * 255 is about 89, so an alpha between roughly 81 and 97 passes.
    EXPECT_NEAR(disc.alpha(), 0.35 * 255, 8);
    // pixelColor undoes the premultiplication, so the translucent disc can be compared with the
    // full tint.
    EXPECT_TRUE(near(disc, Pavix::purpleLight, 16)) << qPrintable(disc.name());
    // The letters are drawn in the light text colour, so some of the middle is nearly opaque and light.
    int light = 0;
    // Counts pixels in the 28 × 20 area around the centre; a comparison adds 1 when true.
    for (int y = 14; y < 34; ++y)
        for (int x = 10; x < 38; ++x)
            light += image.pixelColor(x, y).alpha() > 200 && image.pixelColor(x, y).lightness() > 200;
    EXPECT_GT(light, 10);

    // The variable's value is the path where the rendered image is stored for viewing.
    if (qEnvironmentVariableIsSet("KIV_SAVE_RENDERS")) image.save(qEnvironmentVariable("KIV_SAVE_RENDERS"));
    PersonAvatar avatar(subject, 48);
    EXPECT_EQ(avatar.toolTip(), "Ada Lovelace");
    EXPECT_EQ(avatar.size(), QSize(48, 48));
}

TEST(PersonAvatarRenderTest, PictureFillsTheCircleOnceItExists) {
    TempHome home;
    const QString path = home.file("ada.png");
    const Subject subject{"abc", "Ada", "A", path};
    // The subject names a picture that doesn't exist yet, so the tinted disc must appear in its
    // place.
    EXPECT_TRUE(near(render(subject, 40).pixelColor(20, 4), Pavix::purpleLight, 16)) << "missing: initials";

    // To fill a 40-pixel circle, 90 × 30 must scale by height to 120 × 40 and lose its sides.
    // Fitted by width it would be about 13 pixels high and leave the top sample empty.
    writePicture(home, "ada.png", {90, 30}, QColor(0, 200, 0));
    const QImage image = render(subject, 40);
    EXPECT_EQ(image.pixelColor(20, 20), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(20, 3).alpha(), 255) << "a wide picture still fills the circle's height";
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
}

TEST(AvatarCacheTest, ReloadsOnlyWhenTheModificationDateChanges) {
    TempHome home;
    // A fixed date in the past lets the test control the comparison instead of depending on how
    // fast the files are written.
    const QDateTime first = QDateTime::currentDateTime().addSecs(-100);
    const QString path = writePicture(home, "p.png", {8, 8}, Qt::red);
    setModified(path, first);
    ASSERT_TRUE(AvatarCache::image(path));
    EXPECT_EQ(AvatarCache::image(path)->pixelColor(0, 0), QColor(Qt::red));

    writePicture(home, "p.png", {8, 8}, Qt::blue);
    // Saving moved the date, so it is put back: the file is now blue but looks unchanged to the
    // cache.
    setModified(path, first);
    EXPECT_EQ(AvatarCache::image(path)->pixelColor(0, 0), QColor(Qt::red)) << "same date: the cached picture";

    setModified(path, first.addSecs(10));
    EXPECT_EQ(AvatarCache::image(path)->pixelColor(0, 0), QColor(Qt::blue)) << "new date: reloaded";

    // A cached entry must not outlive its file.
    QFile::remove(path);
    EXPECT_FALSE(AvatarCache::image(path)) << "gone: the initials show";
}

// Neither junk bytes, an empty file nor a folder may yield an image, whatever the extension says.
TEST(AvatarCacheTest, RefusesWhatIsNotAPicture) {
    TempHome home;
    EXPECT_FALSE(AvatarCache::image(home.write("junk.png", "not a picture at all")));
    EXPECT_FALSE(AvatarCache::image(home.write("empty.png", "")));
    EXPECT_FALSE(AvatarCache::image(home.path())) << "a folder";
}

TEST(AvatarCacheTest, HugePictureIsRefusedFromItsHeader) {
    // The header promises 20000 × 20000 pixels (1.6 GB decoded); only the header is ever read.
    TempHome home;
    // Just 4096 bytes of pixel data follow the header, so a full decode couldn't succeed; the
    // logged size shows that the header was the reason for refusal.
    const QString path =
        home.write("huge.ppm", QByteArray("P6\n20000 20000\n255\n") + QByteArray(4096, '\0'));
    QString logged;
    Log::setSink([&](const QString&, Log::Level, const QString& message) { logged += message; });
    EXPECT_FALSE(AvatarCache::image(path));
    // Resets the sink before the local string it refers to goes out of scope.
    Log::setSink({});
    EXPECT_TRUE(logged.contains("too large (20000 × 20000)")) << qPrintable(logged);
}

TEST(AvatarCacheTest, LargePictureIsDecodedScaledDown) {
    TempHome home;
    const QString path = writePicture(home, "big.png", {1200, 600}, Qt::green);
    const std::optional<QImage> image = AvatarCache::image(path);
    ASSERT_TRUE(image);
    // The longer side shrinks to maxSide and the 2:1 shape is kept, so the height is half of it.
    EXPECT_EQ(image->size(), QSize(AvatarCache::maxSide, AvatarCache::maxSide / 2));
}

TEST(AvatarCacheTest, KeepsAtMostItsCapOfEntries) {
    TempHome home;
    const QString path = writePicture(home, "one.png", {2, 2}, Qt::red);
    // Ten more files than the cap, each under its own path so that it takes its own entry. Entries
    // left by earlier tests don't matter, because the count must end exactly at the cap.
    for (int i = 0; i < AvatarCache::maxEntries + 10; ++i) {
        const QString copy = home.file(QString("copy%1.png").arg(i));
        ASSERT_TRUE(QFile::copy(path, copy));
        ASSERT_TRUE(AvatarCache::image(copy));
    }
    EXPECT_EQ(AvatarCache::count(), AvatarCache::maxEntries);
}

} // namespace
