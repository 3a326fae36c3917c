// One card on the notebook page: a margin with the alert mark or the fold box, then the title with
// the share mark and thumbs, the body (its lead while folded), options, links, actions, a failed share
// and the reasons row. It keeps only view state; what the user does goes to the model and the log.
#pragma once

#include "notebook/PadRecords.h"
#include "ui/notebook/Arranged.h"

#include <QList>
#include <QRectF>

class FlowRow;
class FoldBox;
class InkText;
class OptionsList;
class PadMarkdown;
class PencilLine;
class PreviewModel;
class QGraphicsOpacityEffect;
class QMenu;
class QPropertyAnimation;
class QVariantAnimation;
class ReasonsRow;
class SeeLink;
class ShareMark;
class StackColumn;
class SuggestedAction;
class Thumbs;

// How the screenshot mode asks cards to open: unfolded, and with the reasons row of a card voted down.
struct CardOptions {
    bool startsUnfolded = false;
    bool showsReasons = false;
};

class MarginCard : public Arranged {
    Q_OBJECT
public:
    MarginCard(PreviewModel& model, const PadNote& note, CardOptions options = {}, QWidget* parent = nullptr);
    ~MarginCard() override;

    const QString& noteId() const { return note_.id; }
    const PadNote& note() const { return note_; }
    // The fold changed this card: update in place.
    void setNote(const PadNote& note);
    // Runs the fade-in of an arriving card once (when it comes on screen, or now if it is).
    void setJustArrived(bool justArrived);

    bool unfolded() const { return unfolded_; }
    void setUnfolded(bool unfolded);
    bool pickingReason() const { return pickingReason_; }
    void setPickingReason(bool picking);
    bool settled() const { return settled_; }
    bool foldable() const;

    // The context menu: "Copy", "Share with the Call" when it may be shared, a divider and "Delete".
    QMenu* makeMenu(QWidget* parent = nullptr);

    // The parts, for the page's tests and the screenshot mode.
    InkText* title() const { return title_; }
    FoldBox* foldBox() const { return foldBox_; }
    ShareMark* shareMark() const { return shareMark_; }
    Thumbs* thumbs() const { return thumbs_; }
    PadMarkdown* body() const { return body_; }
    ReasonsRow* reasons() const { return reasons_; }
    PencilLine* failedShare() const { return failedShare_; }
    QList<SeeLink*> links() const;
    QList<SuggestedAction*> actions() const;
    OptionsList* options() const { return optionsList_; }
    QList<InkText*> sources() const;
    // Where the alert mark and the revision cloud go (empty on other cards).
    QRectF alertMarkFrame() const { return alertMark_; }
    QRectF cloudFrame() const { return cloud_; }

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    void arrange() override;

    // The sheet's margin column, the gap before the text and the reach of an alert's cloud.
    static constexpr int marginWidth = 19;
    static constexpr int gap = 17;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Frames {
        QRect column;
        QRectF alertMark;
        QRect foldBox;
        int height = 0;
    };
    Frames frames(int width) const;

    void build();
    void refreshTitle();
    void refreshBody();
    void refreshShare();
    void rebuildLists(const PadNote& previous);
    void relayout();
    // Folding and the reasons row change the card's height over 0.2 s, easing out.
    void animateHeight(int from);
    void fadeIn();

    PreviewModel& model_;
    PadNote note_;
    CardOptions cardOptions_;
    bool settled_;
    bool unfolded_;
    bool pickingReason_ = false;
    bool appeared_ = false;

    FoldBox* foldBox_ = nullptr;
    StackColumn* column_ = nullptr;
    QWidget* titleRow_ = nullptr;
    InkText* title_ = nullptr;
    ShareMark* shareMark_ = nullptr;
    Thumbs* thumbs_ = nullptr;
    PadMarkdown* body_ = nullptr;
    StackColumn* sources_ = nullptr;
    OptionsList* optionsList_ = nullptr;
    FlowRow* links_ = nullptr;
    StackColumn* actions_ = nullptr;
    PencilLine* failedShare_ = nullptr;
    ReasonsRow* reasons_ = nullptr;
    QRectF alertMark_;
    QRectF cloud_;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QPropertyAnimation* fadeAnimation_ = nullptr;
    QVariantAnimation* heightAnimation_ = nullptr;
};
