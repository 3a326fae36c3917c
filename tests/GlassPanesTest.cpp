/*
 * Checks the glass panes drawn in setup, from the path text up to the painted pixels, and the blur
 * of SoftLayer. The parser is tested by counting the elements it finds in short texts and by
 * reading their points back; the built-in outlines are checked by element count, closure and
 * extent. The painting tests draw a scaled-down pane into a small transparent picture and compare
 * the opacity at chosen points.
 */
#include "ui/setup/GlassPanes.h"

#include "ui/setup/SoftLayer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Kind = GlassPanes::Element::Kind;

struct Counts {
    int moves = 0, lines = 0, curves = 0, closes = 0;
};

// Each comparison adds 0 or 1, so an element raises just the counter of its own kind.
Counts count(const QList<GlassPanes::Element>& elements) {
    Counts c;
    for (const auto& e : elements) {
        c.moves += e.kind == Kind::Move;
        c.lines += e.kind == Kind::Line;
        c.curves += e.kind == Kind::Curve;
        c.closes += e.kind == Kind::Close;
    }
    return c;
}

// The artwork texts, read back from the parsed paths' first and last points.
TEST(GlassPanes, BodyAndEdgeAreOneClosedOutlineEach) {
    const QPainterPath& body = GlassPanes::body();
    const QPainterPath& edge = GlassPanes::edge();
    // Each is one subpath: a move, then lines and curves (three elements each), back to its start.
    EXPECT_EQ(body.elementCount(), 1 + 4 + 10 * 3);
    // QPainterPath stores a curve as three elements, so the body has 1 + 4 + 30 = 35 and the edge
    // 1 + 4 + 24 = 29.
    EXPECT_EQ(edge.elementCount(), 1 + 4 + 8 * 3);
    for (const QPainterPath* path : {&body, &edge}) {
        EXPECT_EQ(QPointF(path->elementAt(0)), QPointF(path->elementAt(path->elementCount() - 1)));
        EXPECT_EQ(path->toSubpathPolygons().size(), 1);
    }
    // The artwork's extent, control points included.
    const QRectF bounds = body.controlPointRect();
    // From 239 to 574.41 the body is 335.41 wide, the same width that the test of unit() below
    // divides by 335.
    EXPECT_NEAR(bounds.left(), 239, 0.01);
    EXPECT_NEAR(bounds.right(), 574.41, 0.01);
    EXPECT_NEAR(bounds.top(), 151.67, 0.01);
    EXPECT_NEAR(bounds.bottom(), 685.10, 0.01);
}

// A path text with the number of elements of each kind that the parser should find; the name
// becomes part of the test's name.
struct ParseCase {
    const char* name;
    QString text;
    int moves, lines, curves, closes;
};

class SvgPath : public testing::TestWithParam<ParseCase> {};

TEST_P(SvgPath, Counts) {
    const Counts c = count(GlassPanes::svgElements(GetParam().text));
    EXPECT_EQ(c.moves, GetParam().moves);
    EXPECT_EQ(c.lines, GetParam().lines);
    EXPECT_EQ(c.curves, GetParam().curves);
    EXPECT_EQ(c.closes, GetParam().closes);
}

// These cases fix the parser's own rules, which differ from full SVG. Pairs after M stay moves, so
// "M1,2 3,4" is two moves, and lower-case commands are dropped together with their numbers. In
// "M0,0 L1,1 Z 5 6 L2,2" the pair after Z is skipped and reading goes on at L, which leaves two
// lines. The names may hold only letters and digits, as GoogleTest asks of parameter names.
INSTANTIATE_TEST_SUITE_P(
    Grammar, SvgPath,
    testing::Values(ParseCase{"MoveRepeatsMove", "M1,2 3,4", 2, 0, 0, 0},
                    ParseCase{"Triangle", "M0,0 L10,0 10,10 Z", 1, 2, 0, 1},
                    ParseCase{"NumbersBeforeAnyLetterMove", "1,2 L3,4", 1, 1, 0, 0},
                    ParseCase{"LowerCaseIsIgnoredWithItsNumbers", "M0,0 l5,5 6,6 L1,1", 1, 1, 0, 0},
                    ParseCase{"IncompleteGroupAddsNothing", "M0,0 C1,2 3,4 5", 1, 0, 0, 0},
                    ParseCase{"LineBreaksSeparate", "M0\n0\nL1\n1", 1, 1, 0, 0},
                    ParseCase{"NumbersAfterZAreSkipped", "M0,0 L1,1 Z 5 6 L2,2", 1, 2, 0, 1},
                    ParseCase{"Exponents", "M1e1,-2.5E-1 L.5,5.", 1, 1, 0, 0},
                    ParseCase{"StrayCharactersArePassedOver", "M0,0 # L1,1 ?", 1, 1, 0, 0},
                    ParseCase{"Empty", "", 0, 0, 0, 0}, ParseCase{"OnlySeparators", " ,\n ", 0, 0, 0, 0},
                    ParseCase{"SpacesInsideGroups", " M 0 , 0  L 1 , 1 ", 1, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SvgPath, ReadsTheCoordinates) {
    // A repeated move is an element of its own, so the second pair sits at index 1. The curve
    // keeps its three points in the order written: two control points, then the end.
    const auto elements = GlassPanes::svgElements("M1,2 3,4 C1 2 3 4 5 6");
    ASSERT_EQ(elements.size(), 3);
    EXPECT_EQ(elements[1].points, QList<QPointF>({QPointF(3, 4)}));
    EXPECT_EQ(elements[2].points, QList<QPointF>({QPointF(1, 2), QPointF(3, 4), QPointF(5, 6)}));
    const QPainterPath triangle = GlassPanes::svgPath("M0,0 L10,0 10,10 Z");
    EXPECT_EQ(triangle.boundingRect(), QRectF(0, 0, 10, 10));
    EXPECT_EQ(QPointF(triangle.elementAt(triangle.elementCount() - 1)), QPointF(0, 0)) << "closed";
}

// The unit is the pane's width after the transform, divided by 335, so half the scale gives half
// the unit. A scale of 0 would make it 0, but the width counts as at least 1, which leaves 1 /
// 335.
TEST(GlassPanes, UnitFollowsTheTransformedWidth) {
    EXPECT_NEAR(GlassPanes::unit(QTransform()), 335.4118 / 335, 1e-4);
    EXPECT_NEAR(GlassPanes::unit(QTransform::fromScale(0.5, 0.5)), 0.5 * 335.4118 / 335, 1e-4);
    EXPECT_NEAR(GlassPanes::unit(QTransform::fromScale(0, 0)), 1.0 / 335, 1e-9) << "never below 1/335";
}

// The opacity of the picture at a point after painting a pane at 0.1 scale into 60 × 60.
QImage paint(qreal weight, std::optional<QColor> rim, qreal shadow) {
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // A point is scaled first and then moved: the body's x from 239 to 574.41 becomes 3.9 to 37.4
    // and its y from 151.67 to 685.10 becomes 3.2 to 56.5, so it fits the 60 × 60 picture.
    const QTransform transform = QTransform::fromTranslate(-20, -12).scale(0.1, 0.1);
    GlassPanes::pane(painter, transform, std::nullopt, weight, rim, shadow);
    // Checked on each call, whatever the weight, rim and shadow, so a pane that left its opacity
    // or transform behind would fail all the tests that paint.
    EXPECT_EQ(painter.opacity(), 1);
    EXPECT_EQ(painter.worldTransform(), QTransform()) << "the painter's state is kept";
    return image;
}

// Changes one setting at a time against the full pane, so a difference in opacity at a point can
// be put down to that setting.
TEST(GlassPanes, WeightScalesTheGlassButNotRimOrShadow) {
    const QPoint inside(40, 41); // inside the face at this transform
    const QPoint below(38, 58);  // under the pane, only the shadow reaches it
    const QImage full = paint(1, std::nullopt, 0);
    const QImage back = paint(0.55, std::nullopt, 0);
    // The tolerance of 3 out of 255 takes up the rounding of blended 8-bit values.
    EXPECT_NEAR(qAlpha(back.pixel(inside)), 0.55 * qAlpha(full.pixel(inside)), 3);
    EXPECT_EQ(qAlpha(paint(0, std::nullopt, 0).pixel(inside)), 0) << "weight 0 is fully transparent";
    EXPECT_EQ(qAlpha(full.pixel(below)), 0) << "no shadow";
    EXPECT_GT(qAlpha(paint(0, std::nullopt, 0.5).pixel(below)), 0) << "the shadow does not need weight";
    // The rim lies on the outline; at weight 0 it is all that shows there.
    const QImage rimmed = paint(0, QColor(34, 28, 92), 0);
    // With no weight and no shadow, any pixel that is not fully clear belongs to the rim. More
    // than 20 of them means a line, not a few stray dots.
    int rimPixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            rimPixels += qAlpha(rimmed.pixel(x, y)) > 0;
    EXPECT_GT(rimPixels, 20);
}

// Blurs an opaque block of 3 × 3 pixels in the middle of the picture. Its opacity adds up to 9 ×
// 255 = 2295 and may change by 5 %, about 115, so the blur must spread the ink without adding or
// losing much. The picture leaves enough room for none of it to run off the edge.
TEST(SoftLayer, BlurSpreadsAndKeepsTheInk) {
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixel(20, 20, qRgba(255, 255, 255, 255));
    for (int y = 19; y <= 21; ++y)
        for (int x = 19; x <= 21; ++x)
            image.setPixel(x, y, qRgba(255, 255, 255, 255));
    auto total = [](const QImage& img) {
        qint64 sum = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                sum += qAlpha(img.pixel(x, y));
        return sum;
    };
    const qint64 before = total(image);
    SoftLayer::blur(image, 3);
    EXPECT_NEAR(double(total(image)), double(before), before * 0.05);
    // With a deviation of 3, two deviations are 6 px, which leads from the centre at 20 to 26.
    // That pixel was clear before the blur, as the block ends at 21.
    EXPECT_GT(qAlpha(image.pixel(26, 20)), 0) << "spread two standard deviations out";
    EXPECT_LT(qAlpha(image.pixel(20, 20)), 255);
    // The corner is 20 px away from the centre in both directions, and the blur must not reach
    // that far.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(SoftLayer::boxes(3).size(), 3);
}

} // namespace
