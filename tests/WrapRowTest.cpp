/*
 * Checks the wrapping layout first as plain arithmetic, then on real widgets. The static calls
 * share one list of sizes: arrange breaks it into rows, sizeThatFits reports the space they take,
 * and place turns them into frames inside a rectangle. An expected Row reads as item indexes, top,
 * width and height. One spacing value serves both between items and between rows.
 */
#include "ui/WrapRow.h"

#include "ui/CardButton.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

using Row = WrapRow::Row;

QList<QSizeF> sizes(std::initializer_list<qreal> widths, qreal height = 12) {
    QList<QSizeF> list;
    for (qreal width : widths)
        list.append(QSizeF(width, height));
    return list;
}

TEST(WrapRow, WrapsLikeWordsInAParagraph) {
    const auto items = sizes({30, 30, 30, 50});
    // Two items take 30 + 10 + 30 = 70; a third would need 110, so it opens a row at 12 + 10 = 22.
    // place adds the rectangle's origin, giving that row 7 + 22 = 29.
    EXPECT_EQ(WrapRow::arrange(100, items, 10), (QList<Row>{{{0, 1}, 0, 70, 12}, {{2, 3}, 22, 90, 12}}));
    EXPECT_EQ(WrapRow::sizeThatFits(100, items, 10), QSizeF(100, 34));
    const QList<QRectF> frames = WrapRow::place(QRectF(5, 7, 100, 50), items, 10);
    EXPECT_EQ(frames, (QList<QRectF>{{5, 7, 30, 12}, {45, 7, 30, 12}, {5, 29, 30, 12}, {45, 29, 50, 12}}));
}

TEST(WrapRow, AnItemThatExactlyFillsTheRowStaysOnIt) {
    EXPECT_EQ(WrapRow::arrange(100, sizes({45, 45}), 10).size(), 1);
    // The pair needs 45 + 10 + 45 = 100, so half a unit less must break it.
    EXPECT_EQ(WrapRow::arrange(99.5, sizes({45, 45}), 10).size(), 2);
}

TEST(WrapRow, AnItemWiderThanTheOfferGetsItsOwnRowUnshrunk) {
    const auto rows = WrapRow::arrange(100, sizes({20, 150, 20}), 10);
    EXPECT_EQ(rows, (QList<Row>{{{0}, 0, 20, 12}, {{1}, 22, 150, 12}, {{2}, 44, 20, 12}}));
    EXPECT_EQ(WrapRow::arrange(100, sizes({150}), 10), (QList<Row>{{{0}, 0, 150, 12}}));
}

TEST(WrapRow, IdealSizeIsOneRow) {
    EXPECT_EQ(WrapRow::sizeThatFits(std::nullopt, sizes({30, 30, 30, 50}), 10), QSizeF(170, 12));
}

TEST(WrapRow, RowsAreAsTallAsTheirTallestItemAndTopAligned) {
    const QList<QSizeF> items{{30, 10}, {30, 20}, {30, 5}};
    const auto rows = WrapRow::arrange(70, items, 4);
    EXPECT_EQ(rows, (QList<Row>{{{0, 1}, 0, 64, 20}, {{2}, 24, 30, 5}}));
    const auto frames = WrapRow::place(QRectF(0, 0, 70, 0), items, 4);
    EXPECT_EQ(frames[0].top(), frames[1].top());
}

TEST(WrapRow, NoItemsNeedTheOfferedWidthByZero) {
    EXPECT_TRUE(WrapRow::arrange(100, {}, 10).isEmpty());
    // The reported width is the offer, not the widest row; without an offer it falls to 0.
    EXPECT_EQ(WrapRow::sizeThatFits(100, {}, 10), QSizeF(100, 0));
    EXPECT_EQ(WrapRow::sizeThatFits(std::nullopt, {}, 10), QSizeF(0, 0));
}

TEST(WrapRow, LaysOutWidgetsAtTheirIdealSize) {
    QWidget host;
    auto* layout = new WrapRow(10, &host);
    QList<CardButton*> buttons;
    for (const char* title : {"Copy", "Open the draft", "Run", "Send"}) {
        buttons << new CardButton(title, &host);
        layout->addWidget(buttons.last());
    }
    // Exactly wide enough for the first two buttons, so the expected two rows also need the last
    // two to fit together.
    const int width = buttons[0]->sizeHint().width() + 10 + buttons[1]->sizeHint().width();
    EXPECT_EQ(layout->heightForWidth(width), 2 * buttons[0]->sizeHint().height() + 10);
    layout->setGeometry(QRect(0, 0, width, 200));
    EXPECT_EQ(buttons[1]->geometry().topLeft(), QPoint(buttons[0]->sizeHint().width() + 10, 0));
    EXPECT_EQ(buttons[2]->geometry().topLeft(), QPoint(0, buttons[0]->sizeHint().height() + 10));
    for (CardButton* button : buttons)
        EXPECT_EQ(button->size(), button->sizeHint());
}

} // namespace
