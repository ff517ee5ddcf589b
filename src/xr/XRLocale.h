#pragma once

namespace xr {

// The locale's decimal mark: one process-wide setting. The viewer sets it from the system locale,
// the command-line tool and tests set '.' or ','.
char DecimalMark();
void SetDecimalMark(char AMark);

// Sets the decimal mark for its lifetime and restores the former one (tests run under both marks).
class TXRDecimalMarkScope {
public:
    explicit TXRDecimalMarkScope(char AMark) : FSaved(DecimalMark()) { SetDecimalMark(AMark); }
    ~TXRDecimalMarkScope() { SetDecimalMark(FSaved); }
    TXRDecimalMarkScope(const TXRDecimalMarkScope&) = delete;
    TXRDecimalMarkScope& operator=(const TXRDecimalMarkScope&) = delete;

private:
    char FSaved;
};

} // namespace xr
