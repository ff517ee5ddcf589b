#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace xr {

// How wide and how high a text is drawn, in pixels. The viewer implements it over a font; tests use
// TXRFixedPitchMeasure.
class TXRTextMeasure {
public:
    virtual ~TXRTextMeasure() = default;
    virtual int TextWidth(std::string_view text) const = 0;
    virtual int TextHeight(std::string_view text) const = 0;
};

// Every character (UTF-8 code point) is `charWidth` wide and every text `lineHeight` high.
class TXRFixedPitchMeasure : public TXRTextMeasure {
public:
    TXRFixedPitchMeasure(int charWidth, int lineHeight) : FCharWidth(charWidth), FLineHeight(lineHeight) {}
    int TextWidth(std::string_view text) const override;
    int TextHeight(std::string_view) const override { return FLineHeight; }

private:
    int FCharWidth;
    int FLineHeight;
};

// Breaks a text into the lines that fit a cell of `cellWidth` × `cellHeight` pixels, written
// horizontally (`angle` 0) or turned by 90 degrees (`angle` 90: lines run along the cell's height).
// The line height is the height of "Yy"; as many lines as fit are returned. Words are placed greedily,
// a word too long for a line is split with "-" at the end of one line and "-" at the start of the
// next, line breaks in the text (CR LF, CR or LF) start a new line (never an empty one), and when the
// text needs more lines than fit, the last line (wrapped with room for "...") ends in "..." and the rest
// is dropped; a text that fits completely is returned whole. A cell smaller
// than one line gives no lines. Splits never cut a UTF-8 character.
std::vector<std::string> WrapTextToLines(std::string_view text, const TXRTextMeasure& measure, int cellWidth,
                                         int cellHeight, int angle);

} // namespace xr
