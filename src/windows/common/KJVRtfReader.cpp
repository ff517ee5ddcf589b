/*
 * Turns RTF bytes into an HTML fragment and a plain-text copy; input that does not start with
 * "{\rtf" is read as plain Windows-1250 text instead. TReader walks the input once. ReadRtf splits
 * it into braces, control sequences and text. OpenGroup and CloseGroup keep a stack of group
 * states, which control words change. Every visible character goes through AppendChar or
 * AppendText into the current paragraph: AppendText opens a styled span whenever the run format
 * changes, EndParagraph moves the paragraph into the body with its alignment, and Finish closes
 * whatever was left open. Input length and group depth are capped, and numeric parameters are
 * clamped before use.
 */
#include "windows/common/KJVRtfReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include <QColor>
#include <QStringDecoder>

#include "yac/YACCodePage.h"
#include "yac/YACStrings.h"

namespace kjv {

namespace {

// Upper half of Windows-1252 where it differs from Latin-1 (0x80 .. 0x9F).
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Only ASCII letters count, so a control word never includes a byte above 0x7F.
bool IsLetter(unsigned char ACh) {
    return (ACh >= 'a' && ACh <= 'z') || (ACh >= 'A' && ACh <= 'Z');
}
bool IsDigit(unsigned char ACh) {
    return ACh >= '0' && ACh <= '9';
}

using yac::HexValue;

// Where the current group's text goes: it is shown, read as colour table entries, or dropped.
enum class TDest { Text, ColorTable, Skip };

// Each new group starts as a copy of its parent's state, and closing the group restores the
// parent's state, so formatting set inside braces ends with them.
struct TGroupState {
    TDest FDestination = TDest::Text;
    bool FBold = false;
    bool FItalic = false;
    bool FUnderline = false;
    int FHalfPoints = 0; // 0: the default size
    int FColor = 0;      // index into the colour table; 0 = automatic
    int FUcSkip = 1;
    Qt::Alignment FAlign = Qt::AlignLeft;
};

// The resolved format of a span. An invalid FColor is the automatic colour and adds no CSS colour.
struct TRunFormat {
    bool FBold = false;
    bool FItalic = false;
    bool FUnderline = false;
    int FHalfPoints = 0;
    QColor FColor;
    bool operator==(const TRunFormat&) const = default;
};

// Control words whose group is never shown.
bool IsSkippedDestination(std::string_view AWord) {
    // Every control word is checked against this list, not only the first one in a group. Any of
    // these turns the whole current group into TDest::Skip.
    static constexpr std::array<std::string_view, 44> kSkipped = {"fonttbl",    "stylesheet",
                                                                  "info",       "pict",
                                                                  "object",     "objdata",
                                                                  "header",     "headerl",
                                                                  "headerr",    "headerf",
                                                                  "footer",     "footerl",
                                                                  "footerr",    "footerf",
                                                                  "footnote",   "fldinst",
                                                                  "themedata",  "colorschememapping",
                                                                  "datastore",  "latentstyles",
                                                                  "listtable",  "listoverridetable",
                                                                  "rsidtbl",    "xmlnstbl",
                                                                  "generator",  "mmathPr",
                                                                  "filetbl",    "revtbl",
                                                                  "pgdsctbl",   "shp",
                                                                  "shpinst",    "nonshppict",
                                                                  "bkmkstart",  "bkmkend",
                                                                  "annotation", "atnauthor",
                                                                  "atnid",      "ftnsep",
                                                                  "ftnsepc",    "aftnsep",
                                                                  "aftnsepc",   "private",
                                                                  "userprops",  "template"};
    return std::find(kSkipped.begin(), kSkipped.end(), AWord) != kSkipped.end();
}

class TReader {
public:
    // Input beyond kMaxInput bytes is never read. FIn only views the caller's bytes, which Read
    // keeps alive for the reader's whole run.
    explicit TReader(std::string_view AInput)
        : FIn(AInput.substr(0, std::min(AInput.size(), TKJVRtfReader::kMaxInput))) {
        // Bytes are read as Windows-1250 until the document names another code page with \ansicpg.
        SetCodePage(1250);
    }

    TKJVRtfDocument Run();

private:
    // Input.
    bool AtEnd() const { return FPos >= FIn.size(); }
    // Callers check AtEnd first.
    unsigned char Peek() const { return static_cast<unsigned char>(FIn[FPos]); }

    // Output.
    void AppendChar(char16_t AUnit);
    void AppendText(const QString& AText);
    void FlushPending();
    void LineBreak();
    void EndParagraph();
    void CloseSpan();
    TRunFormat CurrentFormat() const;
    QString DecodeByte(unsigned char AByte) const;
    void SetCodePage(int ACodePage);

    // Reading: the rich text byte by byte, or the whole input as plain text.
    void ReadRtf();
    bool ReadControl();
    void ReadControlWord();
    void ReadHexChar();
    void ReadText(unsigned char ACh);
    void ColorTableChar(unsigned char ACh);
    void ReadPlain();
    TKJVRtfDocument Finish();

    // What the pieces of rich text do.
    void OpenGroup();
    void CloseGroup();
    void ControlWord(std::string_view AWord, bool AHasParam, long long AParam);
    void ControlSymbol(unsigned char ASymbol);

    std::string_view FIn;
    size_t FPos = 0;
    // The root state is never popped while reading, because CloseGroup stops at one state, so Top
    // always has an element.
    std::vector<TGroupState> FStack{TGroupState{}};
    // Braces past kMaxDepth are only counted here, and their closing braces are uncounted before
    // any real state is popped. While this is above zero, \*, skipped destinations and \colortbl
    // change nothing.
    int FExtraDepth = 0; // groups opened beyond MaxDepth
    int FSkipCount = 0;  // characters still to skip after \uN
    int FCodePage = 1250;
    bool FCodePageSet = false;
    // Rebuilt by SetCodePage. Bytes below 0x80 are read as ASCII and never looked up here.
    std::array<char16_t, 128> FHigh{}; // characters of the bytes 0x80 .. 0xFF in FCodePage

    // \cfN indexes this list. FRed, FGreen and FBlue hold the entry being read, with -1 for a
    // component not given yet.
    std::vector<QColor> FColors;
    int FRed = -1;
    int FGreen = -1;
    int FBlue = -1;

    // FPara builds the HTML of the open paragraph, FBody holds the finished paragraphs, and FPlain
    // holds the plain text of everything shown.
    QString FBody;
    QString FPara;
    QString FPlain;
    QString FLine; // plain input: the line being read
    // Whether a span is open in FPara, and the format it was opened with.
    bool FSpanOpen = false;
    TRunFormat FSpanFormat;
    char16_t FHighSurrogate = 0;
};

TGroupState& Top(std::vector<TGroupState>& AStack) {
    return AStack.back();
}

// Colour index 0, or an index past the table (e.g. \cf5 with three entries), leaves FColor
// invalid, which means automatic.
TRunFormat TReader::CurrentFormat() const {
    const TGroupState& s = FStack.back();
    TRunFormat f;
    f.FBold = s.FBold;
    f.FItalic = s.FItalic;
    f.FUnderline = s.FUnderline;
    f.FHalfPoints = s.FHalfPoints;
    if (s.FColor > 0 && static_cast<size_t>(s.FColor) < FColors.size()) {
        f.FColor = FColors[static_cast<size_t>(s.FColor)];
    }
    return f;
}

void TReader::CloseSpan() {
    if (FSpanOpen) {
        FPara += QLatin1String("</span>");
        FSpanOpen = false;
    }
}

// A new span opens only when the format differs from the open span's, so consecutive runs in one
// format share a span. Sizes are in half points: \fs24 gives font-size:12pt. A run with no
// formatting still gets a span, with an empty style. The HTML copy is escaped; the plain copy is
// not.
void TReader::AppendText(const QString& AText) {
    if (AText.isEmpty()) {
        return;
    }
    const TRunFormat format = CurrentFormat();
    if (!FSpanOpen || !(format == FSpanFormat)) {
        CloseSpan();
        QString style;
        if (format.FBold) {
            style += QLatin1String("font-weight:bold;");
        }
        if (format.FItalic) {
            style += QLatin1String("font-style:italic;");
        }
        if (format.FUnderline) {
            style += QLatin1String("text-decoration:underline;");
        }
        if (format.FHalfPoints > 0) {
            style += QStringLiteral("font-size:%1pt;").arg(format.FHalfPoints / 2.0);
        }
        if (format.FColor.isValid()) {
            style += QStringLiteral("color:%1;").arg(format.FColor.name());
        }
        FPara += QStringLiteral("<span style=\"%1\">").arg(style);
        FSpanOpen = true;
        FSpanFormat = format;
    }
    FPara += AText.toHtmlEscaped();
    FPlain += AText;
}

// A held high surrogate with no low half after it becomes U+FFFD. The output paths call this
// before emitting anything else, so a held unit never pairs with a unit that arrives later.
void TReader::FlushPending() {
    if (FHighSurrogate != 0) {
        FHighSurrogate = 0;
        AppendText(QString(QChar(0xFFFD)));
    }
}

void TReader::AppendChar(char16_t AUnit) {
    if (Top(FStack).FDestination != TDest::Text) {
        return;
    }
    if (QChar::isHighSurrogate(AUnit)) {
        FlushPending();
        FHighSurrogate = AUnit;
        return;
    }
    if (QChar::isLowSurrogate(AUnit)) {
        if (FHighSurrogate == 0) {
            AppendText(QString(QChar(0xFFFD)));
            return;
        }
        const QChar pair[2] = {QChar(FHighSurrogate), QChar(AUnit)};
        FHighSurrogate = 0;
        AppendText(QString(pair, 2));
        return;
    }
    FlushPending();
    AppendText(QString(QChar(AUnit)));
}

// Unlike EndParagraph, this keeps the paragraph and its span open.
void TReader::LineBreak() {
    if (Top(FStack).FDestination != TDest::Text) {
        return;
    }
    FlushPending();
    FPara += QLatin1String("<br/>");
    FPlain += QLatin1Char('\n');
}

// The alignment is the one in force when the paragraph ends, not when it began. The span is closed
// first, so no span crosses a paragraph. The plain text gets one line end per paragraph.
void TReader::EndParagraph() {
    if (Top(FStack).FDestination != TDest::Text) {
        return;
    }
    FlushPending();
    CloseSpan();
    const Qt::Alignment align = Top(FStack).FAlign;
    const char* alignText = "left";
    // The flags are tested in this order, so a value with several horizontal flags takes the first
    // one that matches.
    if (align & Qt::AlignHCenter) {
        alignText = "center";
    } else if (align & Qt::AlignRight) {
        alignText = "right";
    } else if (align & Qt::AlignJustify) {
        alignText = "justify";
    }
    FBody += QStringLiteral("<p align=\"%1\" style=\"margin-top:0px;margin-bottom:0px;white-space:pre-wrap;\">")
                 .arg(QLatin1String(alignText));
    // An empty paragraph gets a no-break space instead of no content.
    FBody += FPara.isEmpty() ? QStringLiteral("&nbsp;") : FPara;
    FBody += QLatin1String("</p>\n");
    FPara.clear();
    FPlain += QLatin1Char('\n');
}

// Bytes below 0x80 map to themselves. Bytes 0x80..0xFF come from FHigh; e.g. 0xE9 reads
// FHigh[0x69].
QString TReader::DecodeByte(unsigned char AByte) const {
    if (AByte < 0x80) {
        return QString(QChar(AByte));
    }
    return QString(QChar(FHigh[AByte - 0x80]));
}

// Every call starts from the Windows-1250 table, so code page 1250, or any name the Qt decoder
// does not know, ends with that table. Code page 1252 takes kCp1252High for 0x80..0x9F and Latin-1
// above that. Any other windows-N that Qt can decode overwrites only the bytes that decode to a
// single character.
void TReader::SetCodePage(int ACodePage) {
    FCodePage = ACodePage;
    // Windows-1250 (also for code pages this system cannot decode byte by byte).
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char32_t cp = yac::AnsiCharToUnicode(static_cast<unsigned char>(b));
        // A code point above 0xFFFF does not fit in one char16_t, so it becomes '?'.
        FHigh[static_cast<size_t>(b - 0x80)] = cp <= 0xFFFF ? static_cast<char16_t>(cp) : u'?';
    }
    if (ACodePage == 1250) {
        return;
    }
    if (ACodePage == 1252) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            FHigh[static_cast<size_t>(b - 0x80)] =
                b < 0xA0 ? kCp1252High[static_cast<size_t>(b - 0x80)] : static_cast<char16_t>(b);
        }
        return;
    }
    const QByteArray name = QStringLiteral("windows-%1").arg(ACodePage).toLatin1();
    if (!QStringDecoder(name.constData()).isValid()) {
        return;
    }
    // Single-byte code pages only: a byte that does not decode on its own to one character keeps its
    // Windows-1250 meaning.
    for (int b = 0x80; b <= 0xFF; ++b) {
        // A fresh decoder is made for each byte, so no state from one byte affects the next.
        QStringDecoder decoder(name.constData());
        const char raw = static_cast<char>(b);
        const QString text = decoder.decode(QByteArrayView(&raw, 1));
        if (!decoder.hasError() && text.size() == 1) {
            FHigh[static_cast<size_t>(b - 0x80)] = text[0].unicode();
        }
    }
}

// Once the stack holds kMaxDepth states, a brace only raises FExtraDepth, and the current top
// state stays in force.
void TReader::OpenGroup() {
    FlushPending();
    FSkipCount = 0;
    if (static_cast<int>(FStack.size()) >= TKJVRtfReader::kMaxDepth) {
        ++FExtraDepth;
    } else {
        FStack.push_back(FStack.back());
    }
}

void TReader::CloseGroup() {
    FlushPending();
    FSkipCount = 0;
    if (FExtraDepth > 0) {
        --FExtraDepth;
        return;
    }
    if (FStack.size() <= 1) {
        return; // an unbalanced closing brace changes nothing
    }
    // A half-read last entry is stored only when the group that started the table closes, that is,
    // when its parent is not itself in a colour table. A group nested inside the table closes
    // without storing anything.
    if (FStack.back().FDestination == TDest::ColorTable &&
        FStack[FStack.size() - 2].FDestination != TDest::ColorTable) {
        // A last colour entry without its ';'.
        if (FRed >= 0 || FGreen >= 0 || FBlue >= 0) {
            FColors.emplace_back(std::max(0, FRed), std::max(0, FGreen), std::max(0, FBlue));
            FRed = FGreen = FBlue = -1;
        }
    }
    const bool wasText = FStack.back().FDestination == TDest::Text;
    FStack.pop_back();
    // When a text group closes back into text and the restored format differs, the span ends at
    // the brace. The next text then opens a span in the parent's format.
    if (wasText && FStack.back().FDestination == TDest::Text && FSpanOpen && !(CurrentFormat() == FSpanFormat)) {
        CloseSpan();
    }
}

void TReader::ControlSymbol(unsigned char ASymbol) {
    switch (ASymbol) {
    // An escaped backslash or brace is literal text.
    case '\\':
    case '{':
    case '}':
        AppendChar(ASymbol);
        break;
    case '~':
        AppendChar(0x00A0);
        break;
    case '_':
        AppendChar(0x2011);
        break;
    // A backslash before a line end ends the paragraph, just as \par does.
    case '\r':
    case '\n':
        EndParagraph();
        break;
    case '*':
        // An ignorable destination: nothing inside it is shown.
        if (FExtraDepth == 0) {
            Top(FStack).FDestination = TDest::Skip;
        }
        break;
    default:
        break; // \- (optional hyphen), \| and the others show nothing
    }
}

// The order of the checks matters. Skipped destinations and \colortbl come first, then colour
// components inside a table, then \bin and \ansicpg, which act even inside a skipped group. Only
// after these come the formatting and character words, which a skipped group ignores.
void TReader::ControlWord(std::string_view AWord, bool AHasParam, long long AParam) {
    TGroupState& s = Top(FStack);
    // Parameters are held to the int range, so the clamps and the arithmetic below cannot
    // overflow. The raw AParam is still used for \bin.
    const int value = static_cast<int>(std::clamp<long long>(AParam, -2147483647LL, 2147483647LL));

    if (FExtraDepth == 0 && IsSkippedDestination(AWord)) {
        s.FDestination = TDest::Skip;
        return;
    }
    if (AWord == "colortbl") {
        // Only a group that shows text may start a table, and starting one drops any earlier
        // table.
        if (FExtraDepth == 0 && s.FDestination == TDest::Text) {
            s.FDestination = TDest::ColorTable;
            FColors.clear();
            FRed = FGreen = FBlue = -1;
        }
        return;
    }
    // Inside the table, any other control word is ignored.
    if (s.FDestination == TDest::ColorTable) {
        if (AWord == "red") {
            FRed = std::clamp(value, 0, 255);
        } else if (AWord == "green") {
            FGreen = std::clamp(value, 0, 255);
        } else if (AWord == "blue") {
            FBlue = std::clamp(value, 0, 255);
        }
        return;
    }
    if (AWord == "bin") {
        // Binary data follows: skip it.
        const size_t count = AHasParam && AParam > 0 ? static_cast<size_t>(std::min<long long>(AParam, 1LL << 40)) : 0;
        FPos += std::min(count, FIn.size() - FPos);
        return;
    }
    if (AWord == "ansicpg") {
        // The code page belongs to the document header: only its first statement counts (this also
        // keeps a hostile text from switching tables at every word).
        if (AHasParam && value > 0 && !FCodePageSet) {
            FCodePageSet = true;
            if (value != FCodePage) {
                SetCodePage(value);
            }
        }
        return;
    }
    if (s.FDestination == TDest::Skip) {
        return;
    }
    if (AWord == "par" || AWord == "sect" || AWord == "page" || AWord == "row") {
        EndParagraph();
    } else if (AWord == "line") {
        LineBreak();
    } else if (AWord == "tab" || AWord == "cell") {
        AppendChar(u'\t');
    } else if (AWord == "u") {
        if (AHasParam) {
            const int unit = value < 0 ? value + 65536 : value;
            if (unit > 0 && unit <= 0xFFFF) {
                AppendChar(static_cast<char16_t>(unit));
            }
            FSkipCount = s.FUcSkip;
        }
    } else if (AWord == "uc") {
        s.FUcSkip = AHasParam ? std::clamp(value, 0, 16) : 1;
    } else if (AWord == "b") {
        s.FBold = !AHasParam || value != 0;
    } else if (AWord == "i") {
        s.FItalic = !AHasParam || value != 0;
    } else if (AWord == "ul") {
        s.FUnderline = !AHasParam || value != 0;
    } else if (AWord == "ulnone") {
        s.FUnderline = false;
    } else if (AWord == "fs") {
        // The size is held to 1..400 points; a bare \fs returns to the default size.
        s.FHalfPoints = AHasParam ? std::clamp(value, 2, 800) : 0;
    } else if (AWord == "cf") {
        s.FColor = AHasParam ? std::clamp(value, 0, 1 << 20) : 0;
    } else if (AWord == "plain") {
        // \plain resets character formatting only; the alignment stays.
        s.FBold = s.FItalic = s.FUnderline = false;
        s.FHalfPoints = 0;
        s.FColor = 0;
    } else if (AWord == "pard") {
        // \pard resets only the alignment here.
        s.FAlign = Qt::AlignLeft;
    } else if (AWord == "ql") {
        s.FAlign = Qt::AlignLeft;
    } else if (AWord == "qc") {
        s.FAlign = Qt::AlignHCenter;
    } else if (AWord == "qr") {
        s.FAlign = Qt::AlignRight;
    } else if (AWord == "qj") {
        s.FAlign = Qt::AlignJustify;
    } else if (AWord == "emdash") {
        AppendChar(0x2014);
    } else if (AWord == "endash") {
        AppendChar(0x2013);
    } else if (AWord == "bullet") {
        AppendChar(0x2022);
    } else if (AWord == "lquote") {
        AppendChar(0x2018);
    } else if (AWord == "rquote") {
        AppendChar(0x2019);
    } else if (AWord == "ldblquote") {
        AppendChar(0x201C);
    } else if (AWord == "rdblquote") {
        AppendChar(0x201D);
    }
}

// Each LF ends a paragraph with the line read so far. CR and control bytes other than tab are
// dropped. Bytes are decoded with yac::AnsiCharToUnicode, whatever code page the text might name.
// An empty line still gives an empty paragraph, since AppendText ignores empty text and
// EndParagraph runs anyway.
void TReader::ReadPlain() {
    // Not rich text: the bytes are Windows-1250 text with CR LF line ends.
    for (; FPos < FIn.size(); ++FPos) {
        const unsigned char ch = Peek();
        if (ch == '\r') {
            continue;
        }
        if (ch == '\n') {
            AppendText(FLine);
            FLine.clear();
            EndParagraph();
            continue;
        }
        if (ch < 0x20 && ch != '\t') {
            continue;
        }
        const char32_t cp = yac::AnsiCharToUnicode(ch);
        FLine += QString::fromUcs4(&cp, 1);
    }
    // The last line gets no paragraph end here; Finish closes it without adding a line end to the
    // plain text.
    AppendText(FLine);
    FLine.clear();
}

// Leading blanks and line ends are skipped only to test the signature. The test is case-sensitive,
// and RTF reading starts at the brace.
TKJVRtfDocument TReader::Run() {
    size_t start = 0;
    while (start < FIn.size() &&
           (FIn[start] == ' ' || FIn[start] == '\t' || FIn[start] == '\r' || FIn[start] == '\n')) {
        ++start;
    }
    if (FIn.substr(start, 5) != "{\\rtf") {
        ReadPlain();
    } else {
        FPos = start;
        ReadRtf();
    }
    return Finish();
}

// Groups, control words and symbols, and text, up to the end of the input.
void TReader::ReadRtf() {
    while (!AtEnd()) {
        const unsigned char ch = Peek();
        // FPos moves past the byte before the byte is handled, so every handler sees the next
        // unread byte.
        ++FPos;
        if (ch == '{') {
            OpenGroup();
        } else if (ch == '}') {
            CloseGroup();
        } else if (ch == '\\') {
            // A backslash at the very end of the input ends reading.
            if (!ReadControl()) {
                return;
            }
        } else {
            ReadText(ch);
        }
    }
}

// What follows a backslash: a control word, an 8-bit character (\'xx) or a control symbol. False when
// the input ends right after the backslash.
bool TReader::ReadControl() {
    if (AtEnd()) {
        return false;
    }
    const unsigned char next = Peek();
    if (IsLetter(next)) {
        ReadControlWord();
        return true;
    }
    if (next == '\'') {
        ++FPos;
        ReadHexChar();
        return true;
    }
    ++FPos;
    if (FSkipCount > 0 && next != '\r' && next != '\n') {
        --FSkipCount;
        return true;
    }
    ControlSymbol(next);
    return true;
}

// A control word: at most 32 letters, an optional signed number (its first 12 digits count), and the
// one blank that ends it. After \uN the next characters are skipped, a control word among them.
void TReader::ReadControlWord() {
    // Examples: a run of 40 letters gives a 32-letter word, and the other 8 letters come back as
    // text. \fs1234567890123 keeps 123456789012, which ControlWord then clamps to 800. A '-'
    // without digits is consumed, and the word has no parameter.
    const size_t wordStart = FPos;
    while (!AtEnd() && IsLetter(Peek()) && FPos - wordStart < 32) {
        ++FPos;
    }
    const std::string_view word = FIn.substr(wordStart, FPos - wordStart);
    bool negative = false;
    long long param = 0;
    if (!AtEnd() && Peek() == '-') {
        negative = true;
        ++FPos;
    }
    int digits = 0;
    while (!AtEnd() && IsDigit(Peek())) {
        if (digits < 12) {
            param = param * 10 + (Peek() - '0');
        }
        ++digits;
        ++FPos;
    }
    const bool hasParam = digits > 0;
    if (negative) {
        param = -param;
    }
    if (!AtEnd() && Peek() == ' ') {
        ++FPos;
    }
    // The skip applies only after the whole word and its parameter have been consumed, so neither
    // of them reaches the text.
    if (FSkipCount > 0) {
        --FSkipCount;
        return;
    }
    ControlWord(word, hasParam, param);
}

// The two hexadecimal digits of \'xx, a byte in the document's code page; an incomplete one shows
// nothing.
void TReader::ReadHexChar() {
    const int high = AtEnd() ? -1 : HexValue(Peek());
    if (high >= 0) {
        ++FPos;
    }
    const int low = AtEnd() || high < 0 ? -1 : HexValue(Peek());
    if (low >= 0) {
        ++FPos;
    }
    if (FSkipCount > 0) {
        --FSkipCount;
        return;
    }
    if (high >= 0 && low >= 0 && Top(FStack).FDestination == TDest::Text) {
        FlushPending();
        AppendText(DecodeByte(static_cast<unsigned char>(high * 16 + low)));
    }
}

// A byte of text (already passed): line ends and NUL bytes of the source show nothing; in the colour
// table ';' ends an entry; in the text a run of ordinary bytes goes out in one piece.
void TReader::ReadText(unsigned char ACh) {
    if (ACh == '\r' || ACh == '\n' || ACh == 0) {
        return;
    }
    if (FSkipCount > 0) {
        --FSkipCount;
        return;
    }
    const TDest destination = Top(FStack).FDestination;
    if (destination == TDest::ColorTable) {
        ColorTableChar(ACh);
        return;
    }
    if (destination != TDest::Text || (ACh < 0x20 && ACh != '\t')) {
        return;
    }
    FlushPending();
    QString run = DecodeByte(ACh);
    while (!AtEnd()) {
        const unsigned char next = Peek();
        if (next == '\\' || next == '{' || next == '}' || (next < 0x20 && next != '\t')) {
            break;
        }
        if (next < 0x80) {
            run += QChar(next);
        } else {
            run += DecodeByte(next);
        }
        ++FPos;
    }
    AppendText(run);
}

// An entry with no component stores the automatic colour. A missing component counts as 0, so
// \red255; gives (255, 0, 0). The table keeps at most 4096 entries: any later entry is dropped
// right after it is added.
void TReader::ColorTableChar(unsigned char ACh) {
    if (ACh != ';') {
        return;
    }
    if (FRed < 0 && FGreen < 0 && FBlue < 0) {
        FColors.emplace_back(); // the automatic colour
    } else {
        FColors.emplace_back(std::max(0, FRed), std::max(0, FGreen), std::max(0, FBlue));
    }
    FRed = FGreen = FBlue = -1;
    if (FColors.size() > 4096) {
        FColors.pop_back();
    }
}

// Closes what the text left open and puts the document together.
TKJVRtfDocument TReader::Finish() {
    // Unclosed groups are popped, so the root state decides whether the last paragraph is shown.
    while (FStack.size() > 1) {
        FStack.pop_back();
    }
    FlushPending();
    CloseSpan();
    if (!FPara.isEmpty()) {
        const QString plain = FPlain;
        EndParagraph();
        FPlain = plain; // an unterminated last paragraph adds no line end
    }
    TKJVRtfDocument doc;
    doc.FHtml = QStringLiteral("<html><body>\n") + FBody + QStringLiteral("</body></html>");
    doc.FPlainText = FPlain;
    return doc;
}

} // namespace

// False for empty text and for text made only of white space.
bool TKJVRtfDocument::HasVisibleText() const {
    for (const QChar ch : FPlainText) {
        if (!ch.isSpace()) {
            return true;
        }
    }
    return false;
}

// A new reader is made for each call, so nothing carries over between documents.
TKJVRtfDocument TKJVRtfReader::Read(std::string_view ARtf) {
    return TReader(ARtf).Run();
}

} // namespace kjv
