#pragma once

#include <QString>

namespace kjv {
class TKJVGrid;
}

namespace guitest {

// Opens the editor of a grid cell as a double click would; false when the cell has none.
bool OpenEditor(kjv::TKJVGrid& AGrid, int ARow, int ACol);
// Types AText into the cell's number editor over what it shows, then ends the edit (the test fails
// when the cell has no number editor).
void TypeNumber(kjv::TKJVGrid& AGrid, int ARow, int ACol, const QString& AText);
// Picks the entry AEntry from the cell's drop-down, which ends the edit (the test fails when the cell
// has no drop-down or it has no such entry).
void PickEntry(kjv::TKJVGrid& AGrid, int ARow, int ACol, const QString& AEntry);

} // namespace guitest
