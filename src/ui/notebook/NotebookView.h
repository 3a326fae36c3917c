// The notebook window's whole content, under the window manager's title bar: the header, a rule and the
// page, a scrolling column of the call's cards under their pinned topic headings. The page follows the newest
// entry while the user stays near its end, scrolls a card into view when the controller asks, and tells the
// controller when the first unseen card was seen. Cards are kept by id and updated in place.
#pragma once

#include "notebook/PageGeometry.h"
#include "notebook/PageSection.h"
#include "ui/notebook/MarginCard.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QWidget>

class Notebook;
class NotebookHeader;
class PaperText;
class PreviewModel;
class QScrollArea;
class QVariantAnimation;
class TopicHeading;

class NotebookView : public QWidget {
public:
    static constexpr QSize minimumFrame{320, 360};

    NotebookView(PreviewModel& model, Notebook& notebook, CardOptions cards = {}, QWidget* parent = nullptr);

    NotebookHeader* header() const { return header_; }
    QScrollArea* scrollArea() const { return scroll_; }
    bool following() const { return following_; }
    bool scrolled() const;
    // The start time stamp, shown only when the first entry is a card.
    const PaperText* startStamp() const { return stamp_; }
    MarginCard* card(const QString& id) const { return cards_.value(id); }
    TopicHeading* heading(int topicIndex) const { return headings_.value(topicIndex); }
    // The cards and headings in page order.
    QList<QWidget*> items() const;
    // Where a card sits in the scrolled content; nothing for an unknown card.
    std::optional<QRect> cardFrame(const QString& id) const;
    PageGeometry geometry() const;
    // Takes the log's entries again: new cards are made, changed ones updated, deleted ones removed.
    void sync();
    // Lays the column out again (after a card changed its height).
    void relayout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QWidget* widget;
        TopicHeading* heading; // when the item is a heading
        MarginCard* card;      // when it is a card
        int y;
        int height;
        int section;
        int from; // where it is drawn from while the entry list's change moves it to `y`
    };

    void layoutColumn();
    // Where each item is drawn: at its place, or on its way there while the entry list changes.
    void placeItems();
    int shownY(const Placed& item) const;
    void pinHeadings();
    void geometryChanged();
    void scrollTo(int offset, int durationMs, QEasingCurve curve);
    void revealCard();
    void checkFirstUnseen();
    int viewportHeight() const;
    int offset() const;

    PreviewModel& model_;
    Notebook& notebook_;
    CardOptions cardOptions_;
    NotebookHeader* header_;
    QScrollArea* scroll_;
    QWidget* column_;
    PaperText* stamp_;
    QList<PageSection> sections_;
    QHash<QString, MarginCard*> cards_;
    QHash<QString, PadNote> notes_;
    QMap<int, TopicHeading*> headings_;
    QList<Placed> placed_;
    QList<int> sectionEnds_;
    int contentHeight_ = 0;
    bool following_ = true;
    PageGeometry lastGeometry_;
    QVariantAnimation* scrollAnimation_;
    QStringList entryIds_;      // the watched value of the entry list: "note:" id or "topic:" index
    bool entriesMoved_ = false; // the list changed since the last layout
    QVariantAnimation* moveAnimation_;
    bool ownScroll_ = false;
};
