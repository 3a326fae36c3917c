/*
 * Fills in and looks up checklist rows. The lookups return a pointer into the caller's list, so it
 * is valid only until that list is changed or destroyed.
 */
#include "setup/SetupRow.h"

#include <algorithm>

void SetupRow::set(State newState, const QString& newDetail, const QString& newHelp, const Fix& newFix) {
    state = newState;
    detail = newDetail;
    help = newHelp;
    fix = newFix;
}

namespace SetupRowList {

SetupRow* find(SetupRows& rows, const QString& id) {
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const SetupRow& row) { return row.id == id; });
    // The non-const begin() detaches a shared list first, so edits through this pointer reach only
    // the caller's copy.
    return found == rows.end() ? nullptr : &*found;
}

const SetupRow* find(const SetupRows& rows, const QString& id) {
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const SetupRow& row) { return row.id == id; });
    return found == rows.end() ? nullptr : &*found;
}

} // namespace SetupRowList
