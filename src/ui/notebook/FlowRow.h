// A widget whose items flow left to right and onto further rows when narrow (the paper kit's WrapRow),
// reporting its height for a width like the card's other parts.
#pragma once

#include "ui/notebook/Arranged.h"

class WrapRow;

class FlowRow : public Arranged {
public:
    explicit FlowRow(int spacing, QWidget* parent = nullptr);

    void add(QWidget* item);
    // Hides the items and deletes them later: a click in one of them may be what asked for this.
    void removeAll();
    int count() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    void arrange() override;

private:
    WrapRow* row_;
};
