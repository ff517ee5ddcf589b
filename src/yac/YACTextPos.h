#pragma once

#include <string>
#include <utility>

namespace yac {

// A position in a scanned text: the 1-based byte offset (0 or less: not known), the 1-based line and
// column (characters since the last line break, plus one), and the file name (empty for texts held in
// memory). A plain value: copying copies all four fields; the scanner moves its own one in place.
class TYACTextPos {
public:
    TYACTextPos() = default;

    static TYACTextPos CreateAbsPos(int AAbsPos, std::string AFileName = {}) {
        return TYACTextPos(AAbsPos, 0, 0, std::move(AFileName));
    }
    static TYACTextPos CreateAbsPosLineCol(int AAbsPos, int ALine, int ACol, std::string AFileName = {}) {
        return TYACTextPos(AAbsPos, ALine, ACol, std::move(AFileName));
    }
    static TYACTextPos CreateLineCol(int ALine, int ACol, std::string AFileName = {}) {
        return TYACTextPos(0, ALine, ACol, std::move(AFileName));
    }

    int AbsPos() const { return FAbsPos; }
    int Col() const { return FCol; }
    const std::string& FileName() const { return FFileName; }
    int Line() const { return FLine; }

    void SetAbsPos(int AValue) { FAbsPos = AValue; }
    void SetCol(int AValue) { FCol = AValue; }
    void SetFileName(std::string AValue) { FFileName = std::move(AValue); }
    void SetLine(int AValue) { FLine = AValue; }

    // Negative, zero or positive (always -1, 0 or 1, so no overflow): by absolute position when both are
    // known (> 0), otherwise by line and, on the same line, by column. The file name is not compared.
    int Compare(const TYACTextPos& AOther) const;

    friend bool operator==(const TYACTextPos&, const TYACTextPos&) = default;

private:
    TYACTextPos(int AAbsPos, int ALine, int ACol, std::string AFileName)
        : FAbsPos(AAbsPos), FCol(ACol), FFileName(std::move(AFileName)), FLine(ALine) {}

    int FAbsPos = 0;
    int FCol = 0;
    std::string FFileName;
    int FLine = 0;
};

inline int TYACTextPos::Compare(const TYACTextPos& AOther) const {
    auto sign = [](int AA, int AB) { return AA < AB ? -1 : (AA > AB ? 1 : 0); };
    if (FAbsPos > 0 && AOther.FAbsPos > 0) {
        return sign(FAbsPos, AOther.FAbsPos);
    }
    if (FLine != AOther.FLine) {
        return sign(FLine, AOther.FLine);
    }
    return sign(FCol, AOther.FCol);
}

} // namespace yac
