/*
 * Checks the drawing kit of the paper look: cloud and triangle outlines, the ruled sheet and its
 * cache, fonts, the pencil button, the working dots and the symbols. Where a rule is plain
 * arithmetic the static function is called directly; where only the picture can tell, the test
 * paints into an image and reads pixels back. The widget and font tests need a running
 * QApplication, and the symbol tests share a fixture that first points the bundle at its
 * directory.
 */
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "ui/notebook/InkLayout.h"
#include "ui/notebook/PaperText.h"
#include "ui/paper/Fonts.h"
#include "ui/paper/Paper.h"
#include "ui/paper/PencilButton.h"
#include "ui/paper/RevisionCloud.h"
#include "ui/paper/RevisionTriangle.h"
#include "ui/paper/Surface.h"
#include "ui/paper/Symbols.h"
#include "ui/paper/WorkingDots.h"

#include <QDir>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct ScallopRow {
    const char* name;
    qreal length;
    qreal scallop;
    int count;
};

class Scallops : public testing::TestWithParam<ScallopRow> {};

// A scallop of 7 takes up 14 along the side: 100 / 14 = 7.14 gives 7, 21 / 14 = 1.5 rounds up to
// 2, and 10 / 14 = 0.71 gives 1.
TEST_P(Scallops, LengthOverTwiceTheScallopRoundedAtLeastOne) {
    EXPECT_EQ(RevisionCloud::scallops(GetParam().length, GetParam().scallop), GetParam().count);
}

// A side with zero, negative or NaN length has no scallops at all, so the minimum of one holds
// only for a real length. A zero scallop gives one and avoids a division by zero.
const ScallopRow scallopRows[] = {
    {"Wide100", 100, 7, 7},    {"Tall40", 40, 7, 3},
    {"Short10", 10, 7, 1},     {"HalfRoundsUp21", 21, 7, 2},
    {"Exactly28", 28, 7, 2},   {"JustBelowHalf20", 20.9, 7, 1},
    {"ZeroLength", 0, 7, 0},   {"NegativeLength", -5, 7, 0},
    {"ZeroScallop", 50, 0, 1}, {"NaNLength", std::nan(""), 7, 0},
};

INSTANTIATE_TEST_SUITE_P(RevisionCloud, Scallops, testing::ValuesIn(scallopRows),
                         [](const testing::TestParamInfo<ScallopRow>& info) {
                             return std::string(info.param.name);
                         });

// Qt stores a cubic as one CurveToElement followed by two data elements, so counting the first
// kind counts whole curves.
int curves(const QPainterPath& path) {
    int count = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        count += path.elementAt(i).type == QPainterPath::CurveToElement;
    return count;
}

// Looks at each element's coordinates, control points included, since a single NaN or infinity
// would spoil the path.
bool finite(const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i)
        if (!std::isfinite(path.elementAt(i).x) || !std::isfinite(path.elementAt(i).y)) return false;
    return true;
}

TEST(RevisionCloud, ScallopsBulgeOutwardsByHalfTheScallop) {
    const QRectF rect(10, 20, 100, 40);
    const QPainterPath cloud = RevisionCloud::path(rect, 7);
    // One curve per scallop, side by side: 100 / 14 rounds to 7 and 40 / 14 = 2.86 rounds to 3.
    EXPECT_EQ(curves(cloud), 7 + 3 + 7 + 3);
    const QRectF bounds = cloud.boundingRect();
    EXPECT_NEAR(bounds.top(), rect.top() - 3.5, 0.01);
    EXPECT_NEAR(bounds.bottom(), rect.bottom() + 3.5, 0.01);
    EXPECT_NEAR(bounds.left(), rect.left() - 3.5, 0.01);
    EXPECT_NEAR(bounds.right(), rect.right() + 3.5, 0.01);
    // The outline begins exactly on the rectangle's top left corner; the bulge lies between the
    // scallops' ends.
    EXPECT_EQ(cloud.elementAt(0).x, rect.left());
    EXPECT_EQ(cloud.elementAt(0).y, rect.top());
}

// With no height, the two vertical sides add nothing and the horizontal ones give 7 each, hence
// 14. A single point gives no curves, and a zero scallop must still give finite coordinates.
TEST(RevisionCloud, ZeroLengthSidesDrawNothingAndStayFinite) {
    const QPainterPath flat = RevisionCloud::path(QRectF(0, 0, 100, 0), 7);
    EXPECT_TRUE(finite(flat));
    EXPECT_EQ(curves(flat), 14);
    const QPainterPath point = RevisionCloud::path(QRectF(5, 5, 0, 0), 7);
    EXPECT_TRUE(finite(point));
    EXPECT_EQ(curves(point), 0);
    EXPECT_TRUE(finite(RevisionCloud::path(QRectF(0, 0, 30, 30), 0)));
}

// The points run from the apex to the bottom right and then the bottom left.
TEST(RevisionTriangle, ApexAtTheTopMiddle) {
    const QPainterPath triangle = RevisionTriangle::path(QRectF(0, 0, 10, 8));
    ASSERT_GE(triangle.elementCount(), 3);
    EXPECT_EQ(QPointF(triangle.elementAt(0)), QPointF(5, 0));
    EXPECT_EQ(QPointF(triangle.elementAt(1)), QPointF(10, 8));
    EXPECT_EQ(QPointF(triangle.elementAt(2)), QPointF(0, 8));
}

// Lines fall on multiples of the step strictly below the length: 28 is left out at length 28 and
// kept at 29. A step of zero gives no lines, where a plain loop would never end.
TEST(Surface, GridLinesBelowTheLengthAndNoneAtZero) {
    EXPECT_EQ(Surface::gridLines(28, 14), QList<qreal>{14});
    EXPECT_EQ(Surface::gridLines(29, 14), (QList<qreal>{14, 28}));
    EXPECT_TRUE(Surface::gridLines(14, 14).isEmpty());
    EXPECT_TRUE(Surface::gridLines(100, 0).isEmpty());
}

// The three samples share y = 5, a row clear of horizontal grid lines, so each shows one thing:
// bare sheet at x = 5, the margin rule at 26 and a vertical grid line at 14.
TEST(Surface, PaintsSheetGridAndMarginRule) {
    Surface surface;
    surface.resize(60, 40);
    QImage image(60, 40, QImage::Format_ARGB32);
    surface.render(&image);
    EXPECT_EQ(image.pixelColor(5, 5), Paper::sheet);
    const QColor margin = image.pixelColor(26, 5);
    EXPECT_GT(margin.red(), margin.green() + 20) << "the margin rule is red";
    const QColor grid = image.pixelColor(14, 5);
    EXPECT_LT(grid.red(), Paper::sheet.red()) << "the grid darkens the sheet";
}

// The sheet copied from its cache is the sheet drawn directly, wherever a view lays it: at the origin,
// shifted by whole pixels (as a pinned heading lays the page's paper), clipped to a repainted part, with
// and without antialiasing, at one and two device pixels a point; off whole pixels it is drawn directly.
// Compared inside the sheet's area, where the views show it (a direct stroke's antialiasing reaches a
// pixel past the area's edge, and a clipped direct stroke blends a shade apart from an unclipped one).
TEST(Surface, CachedSheetIsTheSheetDrawnDirectly) {
    struct Row {
        QRectF area;
        Surface::Ruling ruling;
        bool antialiased;
        qreal scale;
    };
    const Surface::Ruling pad{7, 9, 0.55, 0.8};
    // Sheets of one size that differ otherwise follow each other, so a cache mixing them up would show.
    const Row rows[] = {
        {{0, 0, 120, 90}, Surface::page, false, 1}, {{0, 0, 120, 90}, Surface::page, true, 1},
        {{0, 0, 120, 90}, pad, false, 1},           {{0, -37, 120, 200}, Surface::page, false, 1},
        {{-5, 3, 90, 70}, Surface::page, true, 1},  {{4, 5, 38, 106}, pad, true, 1},
        {{0, 0, 120, 90}, Surface::page, true, 2},  {{0.5, 0.25, 60, 40}, Surface::page, true, 1},
        {{2, 2, 60.5, 40}, pad, false, 1}};
    // The clip starts away from the origin, so a copy taken from the wrong place in the cached
    // sheet would show.
    const QRect part(10, 20, 30, 25);
    for (const Row& row : rows) {
        for (bool clipped : {false, true}) {
            // Each call paints on a fresh transparent image. With the device pixel ratio set,
            // painter coordinates stay in points: at scale 2 the 120 by 90 points cover 240 by 180
            // pixels.
            const auto render = [&](bool cached, bool clip) {
                QImage image(QSize(120, 90) * row.scale, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(row.scale);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing, row.antialiased);
                if (clip) painter.setClipRect(part);
                if (cached)
                    Surface::paintRuled(painter, row.area, row.ruling);
                else
                    Surface::drawRuled(painter, row.area, row.ruling);
                return image;
            };
            render(true, clipped); // the first paint draws the sheet, the next ones copy it
            // Off whole pixels the sheet is drawn directly, clip and all.
            const QImage ours = render(true, clipped);
            // toAlignedRect grows a rectangle to whole pixels, so it equals the area only if that
            // was whole already: (0.5, 0.25, 60, 40) becomes (0, 0, 61, 41) and differs.
            const bool whole = row.area == row.area.toAlignedRect();
            // A copied sheet is held against an unclipped direct one, as a clip changes how direct
            // strokes blend. Off whole pixels both sides are direct drawings, so both get the same
            // clip.
            const QImage direct = render(false, whole ? false : clipped);
            // Areas may start above or left of the image or reach past it, so the compared part is
            // cut to the image's 120 by 90 points before it is scaled to pixels. Otherwise pixel()
            // would be asked for positions outside the image.
            QRectF shown = row.area.intersected(QRectF(0, 0, 120, 90));
            if (clipped) shown = shown.intersected(part);
            const QRect pixels =
                QRectF(shown.topLeft() * row.scale, shown.size() * row.scale).toAlignedRect();
            // Differences are summed so that a bad row fails once with a count, not once per
            // pixel.
            int differing = 0;
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    differing += ours.pixel(x, y) != direct.pixel(x, y);
            EXPECT_EQ(differing, 0) << row.area.x() << "," << row.area.y() << " " << row.area.width() << "x"
                                    << row.area.height() << " scale " << row.scale
                                    << (clipped ? " clipped" : "") << (whole ? "" : " (drawn directly)");
        }
    }
}

struct FaceRow {
    QFont::Weight weight;
    const char* face;
};

// Weights without a face of their own fall back to Regular, even Black, while Bold shares the
// DemiBold face.
TEST(Fonts, AvenirFacesByWeight) {
    const FaceRow rows[] = {
        {QFont::Thin, "AvenirNext-Regular"},      {QFont::Light, "AvenirNext-Regular"},
        {QFont::Normal, "AvenirNext-Regular"},    {QFont::Medium, "AvenirNext-Medium"},
        {QFont::DemiBold, "AvenirNext-DemiBold"}, {QFont::Bold, "AvenirNext-DemiBold"},
        {QFont::Black, "AvenirNext-Regular"},
    };
    for (const FaceRow& row : rows)
        EXPECT_EQ(Fonts::avenirFace(row.weight), row.face) << row.weight;
}

// QFontInfo reports the font Qt really matched, not the one asked for, so this fails where a
// family is not installed and Qt substitutes another.
TEST(Fonts, NamedFacesResolveToTheInstalledFamilies) {
    EXPECT_EQ(QFontInfo(avenirFont(12)).family(), "Lato");
    EXPECT_EQ(QFontInfo(avenirFont(12, QFont::Bold)).weight(), QFont::DemiBold);
    EXPECT_EQ(QFontInfo(Fonts::dinCondensed(12)).family(), "Roboto Condensed");
    EXPECT_EQ(QFontInfo(Fonts::dinAlternate(12)).family(), "Roboto");
    EXPECT_EQ(QFontInfo(avenirFont(13)).pixelSize(), 13);
    EXPECT_NEAR(Fonts::dinCondensed(12).letterSpacing(), 1.2, 1.0 / 64); // Qt keeps spacing in 1/64 px
    // In many fonts "1" is narrower than "8"; equal widths keep a changing number from shifting
    // the text beside it.
    const QFontMetricsF digits(Fonts::dinAlternate(12));
    EXPECT_DOUBLE_EQ(digits.horizontalAdvance("1"), digits.horizontalAdvance("8"))
        << "digits share one width";
}

TEST(Fonts, HalfSizesAreKept) {
    // Qt shapes whole pixel sizes only: a half size is drawn from a font twice as large at half scale.
    EXPECT_DOUBLE_EQ(Fonts::pixels(avenirFont(14.5)), 14.5);
    // 14.5 doubles to 29, a whole size, and a scale of 0.5 brings it back; 14 is whole already and
    // keeps scale 1. The spacing of 1.2 must double as well, or the letters would sit too close
    // after scaling.
    const Fonts::Drawn half = Fonts::drawn(avenirFont(14.5, QFont::DemiBold));
    EXPECT_EQ(QFontInfo(half.font).pixelSize(), 29);
    EXPECT_DOUBLE_EQ(half.scale, 0.5);
    EXPECT_DOUBLE_EQ(Fonts::drawn(avenirFont(14)).scale, 1);
    EXPECT_NEAR(Fonts::drawn(Fonts::dinCondensed(17.5)).font.letterSpacing(), 2.4, 2.0 / 64)
        << "the letter spacing doubles with the size";
    // The text views show 14.5 between 14 and 15, in proportion, not rounded to either.
    const QString title = QStringLiteral("Ask about the rollout date");
    auto width = [&](qreal size) {
        InkLayout ink;
        ink.setText(title, avenirFont(size, QFont::DemiBold), Paper::ink);
        return ink.naturalSize().width();
    };
    auto paperWidth = [&](qreal size) {
        PaperText text(avenirFont(size), Paper::ink);
        text.setText(title);
        return text.sizeHint().width();
    };
    // The two lambdas have different types, so std::function gives them a common one to be looped
    // over together.
    for (const auto& measure :
         {std::function<qreal(qreal)>(width), std::function<qreal(qreal)>(paperWidth)}) {
        // If 14.5 were rounded, its width would equal that of 14 or 15. Asking for more than 2 of
        // difference on both sides, and for a value near their mean, rules out either.
        const qreal at14 = measure(14), at145 = measure(14.5), at15 = measure(15);
        EXPECT_GT(at145, at14 + 2);
        EXPECT_LT(at145, at15 - 2);
        EXPECT_NEAR(at145, (at14 + at15) / 2, 2);
    }
}

// The first flag wins over the second: with both set the text is faint at half opacity and has no
// underline. With only the second set it takes the ink colour and is underlined.
TEST(PencilButton, ColoursAndUnderline) {
    EXPECT_EQ(PencilButton::textColor(false, false, Paper::accent), Paper::accent);
    EXPECT_EQ(PencilButton::textColor(false, true, Paper::accent), Paper::ink);
    const QColor used = PencilButton::textColor(true, true, Paper::accent);
    // rgb() leaves the alpha out, so the colour and the half opacity are checked apart.
    EXPECT_EQ(used.rgb(), Paper::faint.rgb());
    EXPECT_NEAR(used.alphaF(), 0.5, 0.01);
    EXPECT_TRUE(PencilButton::underlined(false, true));
    EXPECT_FALSE(PencilButton::underlined(true, true));
    EXPECT_FALSE(PencilButton::underlined(false, false));
    PencilButton button("skip", false, Paper::faint);
    const QSize natural =
        QFontMetricsF(avenirFont(12, QFont::Medium)).size(Qt::TextSingleLine, "skip").toSize();
    EXPECT_GE(button.sizeHint().width(), natural.width());
}

// Inactive dots stay at 0.25 whatever the time. Active ones move between 0.35 and 1 with the
// positive half of sin(4t - 0.9 * dot): dot 1 peaks 0.9 / 4 = 0.225 s after dot 0, and at peak +
// pi/4 the sine is -1 and counts as 0.
TEST(WorkingDots, OpacityPulsesOnlyWhileActive) {
    for (double t : {0.0, 0.3, 1.0, 100.5}) {
        for (int dot = 0; dot < 3; ++dot)
            EXPECT_DOUBLE_EQ(WorkingDots::opacity(dot, t, false), 0.25);
    }
    const double peak = M_PI / 8; // sin(4t) = 1
    EXPECT_NEAR(WorkingDots::opacity(0, peak, true), 1.0, 1e-9);
    EXPECT_NEAR(WorkingDots::opacity(1, peak + 0.225, true), 1.0, 1e-9) << "each dot 0.9 rad behind";
    EXPECT_NEAR(WorkingDots::opacity(0, peak + M_PI / 4, true), 0.35, 1e-9)
        << "rests while the sine is negative";
    EXPECT_DOUBLE_EQ(WorkingDots::referenceSeconds(978'307'200'000), 0);
}

// The timer needs both conditions, being active and being visible, and follows a change in either.
// Hiding the window hides its child, which has to stop the timer without a call to setActive.
TEST(WorkingDots, TimerRunsOnlyWhileActiveAndShown) {
    QWidget window;
    // Owned by the window, its parent, which deletes it.
    auto* dots = new WorkingDots(true, Paper::accent, 4, &window);
    EXPECT_FALSE(dots->animating());
    window.show();
    EXPECT_TRUE(dots->animating());
    dots->setActive(false);
    EXPECT_FALSE(dots->animating());
    dots->setActive(true);
    EXPECT_TRUE(dots->animating());
    window.hide();
    EXPECT_FALSE(dots->animating());
}

TEST(WorkingDots, InactiveDotsDrawAtAQuarter) {
    // Declared before the dots, so it is destroyed after the widget that holds its address.
    ManualClock clock;
    WorkingDots dots(false, Paper::ink, 4, nullptr);
    dots.setClock(&clock);
    dots.resize(dots.sizeHint());
    QImage image(dots.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground leaves the widget's background unpainted, so the
    // alpha read below is the dot's alone.
    dots.render(&image, {}, {}, QWidget::DrawChildren);
    // The middle of the first dot, which is 4 wide. Three such dots in a width of 18 leave 6, or
    // two gaps of 3.
    EXPECT_NEAR(image.pixelColor(2, 2).alphaF(), 0.25, 0.02);
    EXPECT_EQ(dots.sizeHint(), QSize(18, 4));
}

class SymbolImages : public testing::Test {
protected:
    // Runs once before the first test of the suite. The bundle must be set before symbols are
    // looked up, and the renders directory must exist because QImage::save does not create it.
    static void SetUpTestSuite() {
        Bundle::setMainForTesting(KIV_BUNDLE_DIR);
        QDir().mkpath(KIV_BUILD_DIR "/renders");
    }
};

// 16 points at scale 2 give 32 pixels a side.
TEST_F(SymbolImages, EveryNameDrawsInItsColour) {
    for (const QString& name : Symbols::names()) {
        ASSERT_FALSE(Symbols::file(name).isEmpty()) << name.toStdString();
        const QImage image = Symbols::image(name, QSizeF(16, 16), Paper::alert, 2);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_EQ(image.size(), QSize(32, 32));
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Edge pixels are partly covered and may not hold the exact colour, so only opaque
                // ones are compared.
                if (pixel.alpha() < 255) continue;
                ++inked;
                EXPECT_EQ(pixel.rgb(), Paper::alert.rgb()) << name.toStdString();
            }
        }
        // Without this minimum, an empty image would pass the colour check above.
        EXPECT_GT(inked, 20) << name.toStdString();
    }
}

// Each symbol gets a cell 40 wide with a margin of 4 around it.
TEST_F(SymbolImages, SheetOfEverySymbol) {
    QImage sheet(int(Symbols::names().size()) * 40, 40, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Paper::sheet);
    QPainter painter(&sheet);
    for (int i = 0; i < Symbols::names().size(); ++i)
        Symbols::paint(painter, QRectF(i * 40 + 4, 4, 32, 32), Symbols::names()[i], Paper::ink);
    // Painting has to be finished before the image is saved and read.
    painter.end();
    EXPECT_TRUE(sheet.save(KIV_BUILD_DIR "/renders/symbols.png"));
    // The centre of the sixth cell, x = 40 * 5 + 20 = 220. This rests on the order of
    // Symbols::names(), so a name added ahead of the ellipsis moves the sample onto another
    // symbol.
    EXPECT_EQ(sheet.pixelColor(40 * 5 + 20, 20), Paper::ink) << "the middle dot of the ellipsis";
}

// A name is a key, not a file path: names with path parts, like unknown or empty ones, give a null
// image.
TEST_F(SymbolImages, UnknownNamesAndPathsDrawNothing) {
    for (const QString name : {"no.such.symbol", "../bin/kiv", "/etc/passwd", ""})
        EXPECT_TRUE(Symbols::image(name, QSizeF(16, 16), Paper::ink).isNull()) << name.toStdString();
}

// Summing alpha counts partly covered edge pixels by their share. The filled form must cover over
// 30 percent more, so a variant that merely repeats the outline fails.
TEST_F(SymbolImages, FilledVariantsCoverMore) {
    auto coverage = [](const QString& name) {
        const QImage image = Symbols::image(name, QSizeF(24, 24), Paper::ink, 2);
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += image.pixelColor(x, y).alphaF();
        return sum;
    };
    for (const QString base : {"mic", "hand.thumbsup", "hand.thumbsdown", "square.and.arrow.up"})
        EXPECT_GT(coverage(base + QString(".fill")), coverage(base) * 1.3) << base.toStdString();
}

} // namespace
