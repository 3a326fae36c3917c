// A Markdown table drawn as a ruled table: strong rules above and below, hairlines between the rows,
// condensed bold headings, figures right-aligned in numeric columns; wide tables scroll sideways.
#pragma once

#include "ui/notebook/SideScroll.h"

#include <QList>
#include <QStringList>

class PadTable : public SideScroll {
public:
    PadTable(const QStringList& header, const QList<QStringList>& rows, qreal size,
             QWidget* parent = nullptr);

    // The larger of the header's and the longest row's cell count.
    static int columns(const QStringList& header, const QList<QStringList>& rows);
    // A column is numeric when its non-empty body cells (rows long enough to have one) all look numeric,
    // and there is at least one.
    static bool numeric(const QList<QStringList>& rows, int column);
    // Every cell shows at most this many lines.
    static constexpr int maxCellLines = 3;
};
