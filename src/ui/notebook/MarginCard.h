// LOCAL STAND-IN, never committed: the agreed card interface until the real card view is merged.
#pragma once

#include "notebook/PadRecords.h"

#include <QWidget>

class PreviewModel;

struct CardOptions {
    bool startsUnfolded = false;
    bool showsReasons = false;
};

class MarginCard : public QWidget {
public:
    MarginCard(PreviewModel& model, const PadNote& note, CardOptions options = {}, QWidget* parent = nullptr);
    const QString& noteId() const { return note_.id; }
    void setNote(const PadNote& note);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setJustArrived(bool) {}

protected:
    void paintEvent(QPaintEvent*) override;

private:
    PadNote note_;
};
