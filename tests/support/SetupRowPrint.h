// Readable test failures for setup rows: their fields, not their bytes.
#pragma once

#include "setup/SetupRow.h"

#include <ostream>

inline void PrintTo(const SetupRow& row, std::ostream* os) {
    *os << row.id.toStdString() << " state " << int(row.state) << " \"" << row.detail.toStdString()
        << "\" help \"" << row.help.toStdString() << "\" fix " << int(row.fix.kind) << ' '
        << row.fix.title.toStdString() << ' ' << row.fix.value.toStdString() << " alt " << int(row.alt.kind)
        << ' ' << row.alt.title.toStdString();
}
