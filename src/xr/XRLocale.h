#pragma once

namespace xr {

// The locale's decimal mark: one process-wide setting. The viewer sets it from the system locale,
// the command-line tool and tests set '.' or ','.
char DecimalMark();
void SetDecimalMark(char mark);

} // namespace xr
