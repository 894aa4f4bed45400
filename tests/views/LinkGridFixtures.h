#pragma once

#include "views/LinkGridModel.h"

#include <QString>

namespace LinkGridFixtures {

// Four data rows: "r<row>c<col>" in columns 1..7, one cell holding a CR.
inline void fillClipboardFixture(LinkGridModel& grid)
{
    grid.setGridRowCount(5);
    for (int row = 1; row <= 4; ++row) {
        grid.setCheckBox(row, row == 2);
        for (int col = 1; col <= 7; ++col)
            grid.setCell(col, row, QStringLiteral("r%1c%2").arg(row).arg(col));
    }
    grid.setCell(3, 2, QStringLiteral("two\rlines"));
    grid.setFontColor(3, 2, 0x0000ff);
}

} // namespace LinkGridFixtures
