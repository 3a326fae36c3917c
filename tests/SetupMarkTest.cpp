/*
 * Checks how the setup mark is drawn and the geometry under it: where its centre floats at a given
 * time, how the design box is scaled onto a canvas, and the path arithmetic of Wisp. Time is
 * counted in seconds from a fixed reference moment, so a picture can be repeated exactly. The
 * drawing tests paint into a transparent image and read its pixels; the others compare numbers
 * alone.
 */
#include "ui/setup/SetupMark.h"

#include "platform/Clock.h"
#include "ui/RenderToPng.h"
#include "ui/setup/GlassPanes.h"
#include "ui/setup/SetupWisp.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Zero of the animation's time: referenceSeconds gives 2.5 for this moment plus 2500 ms.
const QDateTime reference = QDateTime::fromMSecsSinceEpoch(978'307'200'000, Qt::UTC);

TEST(SetupMark, CentreFloatsAroundTheCanvasCentre) {
    const QSizeF canvas(130, 76);
    // sin(2t) = 1 at t = π/4: 3.6 below the centre at the setup window's 0.9 (y grows downward).
    const QPointF low = WispLook::centre(canvas, M_PI / 4, 0.9);
    EXPECT_DOUBLE_EQ(low.x(), 65);
    EXPECT_NEAR(low.y(), 38 + 3.6, 1e-9);
    // At 3π/4 sin(2t) is -1, so the centre stands as far above the middle as it stood below.
    const QPointF high = WispLook::centre(canvas, 3 * M_PI / 4, 0.9);
    EXPECT_NEAR(high.y(), 38 - 3.6, 1e-9);
    EXPECT_NEAR(WispLook::centre(canvas, M_PI / 4 + M_PI, 0.9).y(), low.y(), 1e-9) << "a period of π s";
    EXPECT_DOUBLE_EQ(WispLook::referenceSeconds(reference.addMSecs(2500)), 2.5);
}

TEST(SetupMark, PlacementScalesTheDesignBoxToFortyTwoTimesScale) {
    const QPointF centre(65, 38);
    const QTransform front = WispLook::placement(centre, 0.9, 0);
    const QRectF box = front.mapRect(GlassPanes::designBox);
    EXPECT_NEAR(box.height(), 37.8, 1e-9);
    EXPECT_EQ(front.map(QPointF(511.5, 502.5)), centre);
    // The third argument shifts the pane in design units on both axes: 160 * 37.8 / 533 is about
    // 11.35 pixels.
    const QTransform back = WispLook::placement(centre, 0.9, 160);
    const QPointF shift = back.map(QPointF(0, 0)) - front.map(QPointF(0, 0));
    EXPECT_NEAR(shift.x(), 160 * 42 * 0.9 / 533, 1e-9);
    EXPECT_NEAR(shift.x(), 11.35, 0.01);
    EXPECT_NEAR(shift.y(), shift.x(), 1e-12) << "right of and below the front pane";
    // The mark's size depends on the scale only; a larger canvas moves its centre.
    const QRectF wide =
        WispLook::placement(WispLook::centre({500, 300}, 0, 0.9), 0.9, 0).mapRect(GlassPanes::designBox);
    EXPECT_NEAR(wide.height(), box.height(), 1e-9);
}

TEST(SetupMark, DrawsTheListeningLookInsideItsCanvasAndKeepsThePainter) {
    QImage image(130, 76, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // An opacity other than the default 1 shows whether draw restores what it changes.
    painter.setOpacity(0.8);
    WispLook::setup().draw(painter, image.size(), reference);
    EXPECT_EQ(painter.opacity(), 0.8);
    EXPECT_EQ(painter.worldTransform(), QTransform());
    painter.end();
    // Opaque paint at opacity 0.8 has alpha 204 of 255, so 150 leaves room for some translucency.
    EXPECT_GT(qAlpha(image.pixel(65, 38)), 150) << "the front pane covers the centre";
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0) << "the corners stay clear";
    // The front pane's pale face is brighter than its violet glow.
    const QRgb middle = image.pixel(60, 36);
    EXPECT_GT(qRed(middle) + qGreen(middle), 300);
}

// The wisp lays one picture of the mark at each frame's height: what it shows is the orb drawn for that
// moment, give or take the resampling of a fraction of a pixel.
TEST(SetupMark, TheWispShowsTheOrbOfTheFramesMoment) {
    // The lowest point, the highest, and one between them: sin(2t) is about 0.91 at 1 s.
    for (const double t : {M_PI / 4, 3 * M_PI / 4, 1.0}) {
        const QDateTime moment = reference.addMSecs(qint64(t * 1000));
        ManualClock clock(moment.toMSecsSinceEpoch());
        SetupWisp wisp;
        wisp.setClock(&clock);
        const QImage shown = RenderToPng::render(wisp, 2);
        QImage drawn(shown.size(), QImage::Format_ARGB32_Premultiplied);
        // The wisp is rendered at two pixels per unit; the same ratio here lets draw work in the
        // canvas's own units.
        drawn.setDevicePixelRatio(2);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        WispLook::setup().draw(painter, SetupWisp::canvas, clock.now());
        painter.end();
        ASSERT_EQ(shown.size(), drawn.size());
        // Mean absolute difference in alpha over the whole image, clear pixels included; colours
        // are not compared.
        double difference = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                difference += std::abs(qAlpha(shown.pixel(x, y)) - qAlpha(drawn.pixel(x, y)));
        EXPECT_LT(difference / (drawn.width() * drawn.height()), 3) << "t = " << t;
    }
}

// The factor dips to 0.82 at 0.16, overshoots to 1.08 at 0.32 and is back at 1 by 0.45. Outside
// that span it stays 1, also for negative input.
TEST(Wisp, Press) {
    struct Row {
        double x, factor;
    };
    for (const Row& row :
         {Row{-1, 1}, Row{0, 1}, Row{0.08, 0.91}, Row{0.16, 0.82}, Row{0.32, 1.08}, Row{0.45, 1}, Row{3, 1}})
        EXPECT_NEAR(Wisp::press(row.x), row.factor, 1e-12) << row.x;
}

// The outline is closed, so the edge from the last point to the first counts. Distances wrap
// around the perimeter of 4: 5 becomes 1, and -0.5 becomes 3.5, halfway down the closing edge.
// With all points equal the perimeter is 0 and there is nothing to wrap by, yet the result must
// still be the shared point.
TEST(Wisp, PerimeterAndAlongTheSquare) {
    const QList<QPointF> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_DOUBLE_EQ(Wisp::perimeter(square), 4);
    EXPECT_EQ(Wisp::along(square, 5), QPointF(1, 0));
    EXPECT_EQ(Wisp::along(square, -0.5), QPointF(0, 0.5));
    EXPECT_EQ(Wisp::along(square, 2.5), QPointF(0.5, 1));
    EXPECT_EQ(Wisp::perimeter({}), 0);
    EXPECT_EQ(Wisp::perimeter({QPointF(3, 3)}), 0);
    EXPECT_EQ(Wisp::along({{2, 2}, {2, 2}, {2, 2}}, 7), QPointF(2, 2)) << "all equal";
}

// The starting point plus eight for the cubic makes 9; a straight line adds just its end point.
TEST(Wisp, FlattenGivesEightPointsPerCubic) {
    QPainterPath path;
    path.moveTo(0, 0);
    path.cubicTo(1, 0, 2, 1, 3, 3);
    const QList<QPointF> points = Wisp::flatten(path);
    ASSERT_EQ(points.size(), 9);
    EXPECT_EQ(points.first(), QPointF(0, 0));
    EXPECT_EQ(points.last(), QPointF(3, 3));
    path.lineTo(5, 5);
    EXPECT_EQ(Wisp::flatten(path).size(), 10);
}

} // namespace
