#include "xr/XRTextFit.h"

#include <limits>

#include "yac/YACStrings.h"

namespace xr {
namespace {

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offsets at which a UTF-8 character begins, plus the end.
std::vector<std::size_t> CharBoundaries(std::string_view s) {
    std::vector<std::size_t> b;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!IsContinuationByte(s[i])) {
            b.push_back(i);
        }
    }
    if (b.empty() || b.front() != 0) {
        b.insert(b.begin(), 0);
    }
    b.push_back(s.size());
    return b;
}

// One item of the word stream: a word, or a line-break mark (empty text, `lineBreak` set).
struct Item {
    std::string text;
    bool lineBreak = false;
};

std::vector<Item> SplitWords(std::string_view text) {
    std::string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            normal.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            normal.push_back(text[i]);
        }
    }
    std::vector<Item> items;
    std::string word;
    const auto flushWord = [&]() {
        if (!word.empty()) {
            items.push_back({word, false});
            word.clear();
        }
    };
    for (const char c : normal) {
        if (c == ' ') {
            flushWord();
        } else if (c == '\n') {
            flushWord();
            items.push_back({std::string(), true});
        } else {
            word.push_back(c);
        }
    }
    flushWord();
    return items;
}

class Wrapper {
public:
    Wrapper(const TXRTextMeasure& measure, int lineLength, int maxLines)
        : FMeasure(measure), FLineLength(lineLength), FMaxLines(maxLines) {}

    bool Full() const { return FOverflow; }
    std::vector<std::string>& Lines() { return FLines; }

    // Whether `line` fits as line number `index` (0-based): on the last line that fits there must also be
    // room for "...".
    bool Fits(const std::string& line, std::size_t index) const {
        const bool last = static_cast<long long>(index) == static_cast<long long>(FMaxLines) - 1;
        return FMeasure.TextWidth(last ? line + "..." : line) <= FLineLength;
    }

    void Emit(std::string line) {
        if (FOverflow) {
            return;
        }
        if (static_cast<int>(FLines.size()) < FMaxLines) {
            FLines.push_back(std::move(line));
        } else {
            FLines.back() += "...";
            FOverflow = true;
        }
    }

    void LineBreak() {
        if (!FCurrent.empty()) {
            Emit(std::move(FCurrent));
            FCurrent.clear();
        }
    }

    void Word(std::string word) {
        bool continued = false;
        while (!word.empty() && !FOverflow) {
            if (FCurrent.empty()) {
                if (Fits(word, FLines.size())) {
                    FCurrent = std::move(word);
                    return;
                }
            } else {
                if (Fits(FCurrent + " " + word, FLines.size())) {
                    FCurrent += " " + word;
                    return;
                }
                if (Fits(word, FLines.size() + 1)) {
                    Emit(std::move(FCurrent));
                    FCurrent = std::move(word);
                    return;
                }
            }
            word = SplitOnto(word, continued);
        }
    }

    void Finish() {
        if (!FCurrent.empty()) {
            Emit(std::move(FCurrent));
            FCurrent.clear();
        }
    }

private:
    // Ends the current line with the longest prefix of `word` that fits there followed by "-"; returns
    // "-" and the rest of the word (and sets `continued`). `continued`: the word is the rest of an earlier
    // split, so its first character is that "-" and at least one more character must be taken.
    std::string SplitOnto(const std::string& word, bool& continued) {
        const std::vector<std::size_t> bounds = CharBoundaries(word);
        const std::size_t chars = bounds.size() - 1;
        const std::size_t least = continued ? 2 : 1;
        const std::string lead = FCurrent.empty() ? std::string() : FCurrent + " ";
        // Binary search over the number of characters taken (widths grow with the prefix); the whole
        // word never fits here, or it would not be split.
        std::size_t lo = 0;
        std::size_t hi = chars > 0 ? chars - 1 : 0;
        while (lo < hi) {
            const std::size_t mid = (lo + hi + 1) / 2;
            if (Fits(lead + word.substr(0, bounds[mid]) + "-", FLines.size())) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        if (lo < least) {
            if (!FCurrent.empty()) {
                Emit(std::move(FCurrent));
                FCurrent.clear();
                return word;
            }
            // Not even the smallest piece fits an empty line: the cell is too narrow, the word stands
            // alone on its line (drawing clips it).
            Emit(word);
            return {};
        }
        Emit(lead + word.substr(0, bounds[lo]) + "-");
        FCurrent.clear();
        continued = true;
        std::string rest = "-";
        rest.append(word, bounds[lo], std::string::npos);
        return rest;
    }

    const TXRTextMeasure& FMeasure;
    int FLineLength;
    int FMaxLines;
    std::vector<std::string> FLines;
    std::string FCurrent;
    bool FOverflow = false;
};

} // namespace

int TXRFixedPitchMeasure::TextWidth(std::string_view text) const {
    long long chars = 0;
    for (const char c : text) {
        if (!IsContinuationByte(c)) {
            ++chars;
        }
    }
    const long long width = chars * FCharWidth;
    return width > 1000000000LL ? 1000000000 : static_cast<int>(width);
}

std::vector<std::string> WrapTextToLines(std::string_view text, const TXRTextMeasure& measure, int cellWidth,
                                         int cellHeight, int angle) {
    const bool turned = angle == 90;
    const int lineLength = turned ? cellHeight : cellWidth;
    const int across = turned ? cellWidth : cellHeight;
    const int lineHeight = measure.TextHeight("Yy");
    const int maxLines = lineHeight > 0 && across > 0 ? across / lineHeight : 0;
    if (maxLines <= 0) {
        return {};
    }
    const std::vector<Item> items = SplitWords(yac::TrimStr(text));
    const auto wrap = [&](int lineLimit) {
        Wrapper wrapper(measure, lineLength, lineLimit);
        for (const Item& item : items) {
            if (wrapper.Full()) {
                break;
            }
            if (item.lineBreak) {
                wrapper.LineBreak();
            } else {
                wrapper.Word(item.text);
            }
        }
        wrapper.Finish();
        return std::move(wrapper.Lines());
    };
    // The room for "..." is kept on the last line only when the text needs more lines than fit: a text
    // that fits completely is never shortened.
    std::vector<std::string> unlimited = wrap(std::numeric_limits<int>::max());
    if (unlimited.size() <= static_cast<std::size_t>(maxLines)) {
        return unlimited;
    }
    return wrap(maxLines);
}

} // namespace xr
