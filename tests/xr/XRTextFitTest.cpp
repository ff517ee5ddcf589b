#include "xr/XRTextFit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

struct WrapCase {
    const char* text;
    int width; // in characters (one pixel each); the line height is 10
    int height;
    int angle;
    Lines expected;
};

TEST(XRTextFit, WrapsTextToTheCell) {
    const WrapCase cases[] = {
        // Three words that each fill a line, in a cell of two line heights.
        {"aaaaaaaaaa bbbbbbbbbb cccccccccc", 10, 20, 0, {"aaaaaaaaaa", "bbbbbb-..."}},
        {"one two three", 20, 10, 0, {"one two three"}},
        {"  one two  ", 20, 10, 0, {"one two"}},
        {"one two three", 7, 30, 0, {"one two", "three"}},
        // Text that fits exactly needs no room for "..." on its last line.
        {"one two three", 7, 20, 0, {"one two", "three"}},
        // More than fits: the last line keeps room for "...", splitting a word if need be.
        {"one two three four", 7, 20, 0, {"one two", "thr-..."}},
        {"one two three four", 9, 20, 0, {"one two", "three..."}},
        // A word too long for any line is split with hyphens.
        {"abcdefghijkl", 5, 40, 0, {"abcd-", "-efg-", "-hij-", "-kl"}},
        {"xy abcdefghij", 6, 40, 0, {"xy ab-", "-cdef-", "-ghij"}},
        // Line breaks: CR LF, CR and LF; several in a row make no empty lines.
        {"a\r\nb\rc\nd", 20, 40, 0, {"a", "b", "c", "d"}},
        {"a\n\n\nb", 20, 40, 0, {"a", "b"}},
        // Turned by 90 degrees the lines run along the height.
        {"one two three", 30, 7, 90, {"one two", "three"}},
        {"one two three", 10, 30, 90, {"one two three"}},
        // Too small for one line.
        {"one", 20, 9, 0, {}},
        {"", 20, 20, 0, {}},
        // UTF-8 characters are never cut.
        {"zażółćgęśląjaźń", 6, 40, 0, {"zażół-", "-ćgęś-", "-ląja-", "-źń"}},
    };
    const xr::TXRFixedPitchMeasure measure(1, 10);
    for (const WrapCase& c : cases) {
        EXPECT_EQ(xr::WrapTextToLines(c.text, measure, c.width, c.height, c.angle), c.expected)
            << "'" << c.text << "' in " << c.width << "x" << c.height << " at " << c.angle;
    }
}

TEST(XRTextFit, TooNarrowCellStillEnds) {
    const xr::TXRFixedPitchMeasure measure(10, 10);
    // Not a single character fits: each word stands alone on its line, and the text still ends.
    const Lines lines = xr::WrapTextToLines("ab cd ef gh", measure, 5, 1000, 0);
    EXPECT_EQ(lines, (Lines{"ab", "cd", "ef", "gh"}));
}

} // namespace
