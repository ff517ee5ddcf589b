#pragma once

// Reads the rich-text (RTF) survey descriptions carried in a project container and turns them into
// HTML for QTextBrowser. It understands paragraphs and line breaks, bold, italic, underline, font
// sizes, text colours from the colour table, paragraph alignment, 8-bit characters (\'xx and raw
// bytes) in the document's code page (\ansicpg, Windows-1250 when absent), \uN characters with \ucN
// skipping, and the usual special characters. Destinations it does not show (font and style tables,
// document information, pictures, objects, headers, {\*...} groups...) are skipped.
//
// Any byte sequence is accepted: unbalanced braces, truncated control words, huge numbers and deep
// nesting never fail; the reader works in one pass and its output grows at most linearly.
// Input that does not start with "{\rtf" is shown as plain Windows-1250 text.

#include <string_view>

#include <QString>

namespace kjv {

struct TKJVRtfDocument {
    QString FHtml;      // a complete HTML document
    QString FPlainText; // the text alone; paragraphs separated by '\n'
    // True when the text holds anything other than blanks and line ends.
    bool HasVisibleText() const;
};

class TKJVRtfReader {
public:
    static TKJVRtfDocument Read(std::string_view ARtf);
    static QString ToHtml(std::string_view ARtf) { return Read(ARtf).FHtml; }
    static QString ToPlainText(std::string_view ARtf) { return Read(ARtf).FPlainText; }

    // Groups nested deeper than this are read for their text but their formatting is the
    // formatting of the deepest kept group.
    static constexpr int kMaxDepth = 64;
    // Only this many bytes of a description are read.
    static constexpr size_t kMaxInput = 8u * 1024u * 1024u;
};

} // namespace kjv
