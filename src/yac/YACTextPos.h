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

    static TYACTextPos CreateAbsPos(int absPos, std::string fileName = {}) {
        return TYACTextPos(absPos, 0, 0, std::move(fileName));
    }
    static TYACTextPos CreateAbsPosLineCol(int absPos, int line, int col, std::string fileName = {}) {
        return TYACTextPos(absPos, line, col, std::move(fileName));
    }
    static TYACTextPos CreateLineCol(int line, int col, std::string fileName = {}) {
        return TYACTextPos(0, line, col, std::move(fileName));
    }

    int AbsPos() const { return FAbsPos; }
    int Col() const { return FCol; }
    const std::string& FileName() const { return FFileName; }
    int Line() const { return FLine; }

    void SetAbsPos(int value) { FAbsPos = value; }
    void SetCol(int value) { FCol = value; }
    void SetFileName(std::string value) { FFileName = std::move(value); }
    void SetLine(int value) { FLine = value; }

    // Negative, zero or positive (always -1, 0 or 1, so no overflow): by absolute position when both are
    // known (> 0), otherwise by line and, on the same line, by column. The file name is not compared.
    int Compare(const TYACTextPos& other) const;

    friend bool operator==(const TYACTextPos&, const TYACTextPos&) = default;

private:
    TYACTextPos(int absPos, int line, int col, std::string fileName)
        : FAbsPos(absPos), FCol(col), FFileName(std::move(fileName)), FLine(line) {}

    int FAbsPos = 0;
    int FCol = 0;
    std::string FFileName;
    int FLine = 0;
};

inline int TYACTextPos::Compare(const TYACTextPos& other) const {
    auto sign = [](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };
    if (FAbsPos > 0 && other.FAbsPos > 0) {
        return sign(FAbsPos, other.FAbsPos);
    }
    if (FLine != other.FLine) {
        return sign(FLine, other.FLine);
    }
    return sign(FCol, other.FCol);
}

} // namespace yac
