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
constexpr std::array<char16_t, 32> Cp1252High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsLetter(unsigned char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}
bool IsDigit(unsigned char ch) {
    return ch >= '0' && ch <= '9';
}

using yac::HexValue;

enum class Dest { Text, ColorTable, Skip };

struct GroupState {
    Dest Destination = Dest::Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 0; // 0: the default size
    int Color = 0;      // index into the colour table; 0 = automatic
    int UcSkip = 1;
    Qt::Alignment Align = Qt::AlignLeft;
};

struct RunFormat {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int HalfPoints = 0;
    QColor Color;
    bool operator==(const RunFormat&) const = default;
};

// Control words whose group is never shown.
bool IsSkippedDestination(std::string_view word) {
    static constexpr std::array<std::string_view, 44> skipped = {"fonttbl",    "stylesheet",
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
    return std::find(skipped.begin(), skipped.end(), word) != skipped.end();
}

class Reader {
public:
    explicit Reader(std::string_view input) : FIn(input.substr(0, std::min(input.size(), TKJVRtfReader::MaxInput))) {
        SetCodePage(1250);
    }

    TKJVRtfDocument Run();

private:
    // Input.
    bool AtEnd() const { return FPos >= FIn.size(); }
    unsigned char Peek() const { return static_cast<unsigned char>(FIn[FPos]); }

    // Output.
    void AppendChar(char16_t unit);
    void AppendText(const QString& text);
    void FlushPending();
    void LineBreak();
    void EndParagraph();
    void CloseSpan();
    RunFormat CurrentFormat() const;
    QString DecodeByte(unsigned char byte) const;
    void SetCodePage(int ACodePage);

    // Reading: the rich text byte by byte, or the whole input as plain text.
    void ReadRtf();
    bool ReadControl();
    void ReadControlWord();
    void ReadHexChar();
    void ReadText(unsigned char ch);
    void ColorTableChar(unsigned char ch);
    void ReadPlain();
    TKJVRtfDocument Finish();

    // What the pieces of rich text do.
    void OpenGroup();
    void CloseGroup();
    void ControlWord(std::string_view word, bool hasParam, long long param);
    void ControlSymbol(unsigned char symbol);

    std::string_view FIn;
    size_t FPos = 0;
    std::vector<GroupState> FStack{GroupState{}};
    int FExtraDepth = 0; // groups opened beyond MaxDepth
    int FSkipCount = 0;  // characters still to skip after \uN
    int FCodePage = 1250;
    bool FCodePageSet = false;
    std::array<char16_t, 128> FHigh{}; // characters of the bytes 0x80 .. 0xFF in FCodePage

    std::vector<QColor> FColors;
    int FRed = -1;
    int FGreen = -1;
    int FBlue = -1;

    QString FBody;
    QString FPara;
    QString FPlain;
    QString FLine; // plain input: the line being read
    bool FSpanOpen = false;
    RunFormat FSpanFormat;
    char16_t FHighSurrogate = 0;
};

GroupState& Top(std::vector<GroupState>& stack) {
    return stack.back();
}

RunFormat Reader::CurrentFormat() const {
    const GroupState& s = FStack.back();
    RunFormat f;
    f.Bold = s.Bold;
    f.Italic = s.Italic;
    f.Underline = s.Underline;
    f.HalfPoints = s.HalfPoints;
    if (s.Color > 0 && static_cast<size_t>(s.Color) < FColors.size()) {
        f.Color = FColors[static_cast<size_t>(s.Color)];
    }
    return f;
}

void Reader::CloseSpan() {
    if (FSpanOpen) {
        FPara += QLatin1String("</span>");
        FSpanOpen = false;
    }
}

void Reader::AppendText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    const RunFormat format = CurrentFormat();
    if (!FSpanOpen || !(format == FSpanFormat)) {
        CloseSpan();
        QString style;
        if (format.Bold) {
            style += QLatin1String("font-weight:bold;");
        }
        if (format.Italic) {
            style += QLatin1String("font-style:italic;");
        }
        if (format.Underline) {
            style += QLatin1String("text-decoration:underline;");
        }
        if (format.HalfPoints > 0) {
            style += QStringLiteral("font-size:%1pt;").arg(format.HalfPoints / 2.0);
        }
        if (format.Color.isValid()) {
            style += QStringLiteral("color:%1;").arg(format.Color.name());
        }
        FPara += QStringLiteral("<span style=\"%1\">").arg(style);
        FSpanOpen = true;
        FSpanFormat = format;
    }
    FPara += text.toHtmlEscaped();
    FPlain += text;
}

void Reader::FlushPending() {
    if (FHighSurrogate != 0) {
        FHighSurrogate = 0;
        AppendText(QString(QChar(0xFFFD)));
    }
}

void Reader::AppendChar(char16_t unit) {
    if (Top(FStack).Destination != Dest::Text) {
        return;
    }
    if (QChar::isHighSurrogate(unit)) {
        FlushPending();
        FHighSurrogate = unit;
        return;
    }
    if (QChar::isLowSurrogate(unit)) {
        if (FHighSurrogate == 0) {
            AppendText(QString(QChar(0xFFFD)));
            return;
        }
        const QChar pair[2] = {QChar(FHighSurrogate), QChar(unit)};
        FHighSurrogate = 0;
        AppendText(QString(pair, 2));
        return;
    }
    FlushPending();
    AppendText(QString(QChar(unit)));
}

void Reader::LineBreak() {
    if (Top(FStack).Destination != Dest::Text) {
        return;
    }
    FlushPending();
    FPara += QLatin1String("<br/>");
    FPlain += QLatin1Char('\n');
}

void Reader::EndParagraph() {
    if (Top(FStack).Destination != Dest::Text) {
        return;
    }
    FlushPending();
    CloseSpan();
    const Qt::Alignment align = Top(FStack).Align;
    const char* alignText = "left";
    if (align & Qt::AlignHCenter) {
        alignText = "center";
    } else if (align & Qt::AlignRight) {
        alignText = "right";
    } else if (align & Qt::AlignJustify) {
        alignText = "justify";
    }
    FBody += QStringLiteral("<p align=\"%1\" style=\"margin-top:0px;margin-bottom:0px;white-space:pre-wrap;\">")
                 .arg(QLatin1String(alignText));
    FBody += FPara.isEmpty() ? QStringLiteral("&nbsp;") : FPara;
    FBody += QLatin1String("</p>\n");
    FPara.clear();
    FPlain += QLatin1Char('\n');
}

QString Reader::DecodeByte(unsigned char byte) const {
    if (byte < 0x80) {
        return QString(QChar(byte));
    }
    return QString(QChar(FHigh[byte - 0x80]));
}

void Reader::SetCodePage(int ACodePage) {
    FCodePage = ACodePage;
    // Windows-1250 (also for code pages this system cannot decode byte by byte).
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char32_t cp = yac::AnsiCharToUnicode(static_cast<unsigned char>(b));
        FHigh[static_cast<size_t>(b - 0x80)] = cp <= 0xFFFF ? static_cast<char16_t>(cp) : u'?';
    }
    if (ACodePage == 1250) {
        return;
    }
    if (ACodePage == 1252) {
        for (int b = 0x80; b <= 0xFF; ++b) {
            FHigh[static_cast<size_t>(b - 0x80)] =
                b < 0xA0 ? Cp1252High[static_cast<size_t>(b - 0x80)] : static_cast<char16_t>(b);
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
        QStringDecoder decoder(name.constData());
        const char raw = static_cast<char>(b);
        const QString text = decoder.decode(QByteArrayView(&raw, 1));
        if (!decoder.hasError() && text.size() == 1) {
            FHigh[static_cast<size_t>(b - 0x80)] = text[0].unicode();
        }
    }
}

void Reader::OpenGroup() {
    FlushPending();
    FSkipCount = 0;
    if (static_cast<int>(FStack.size()) >= TKJVRtfReader::MaxDepth) {
        ++FExtraDepth;
    } else {
        FStack.push_back(FStack.back());
    }
}

void Reader::CloseGroup() {
    FlushPending();
    FSkipCount = 0;
    if (FExtraDepth > 0) {
        --FExtraDepth;
        return;
    }
    if (FStack.size() <= 1) {
        return; // an unbalanced closing brace changes nothing
    }
    if (FStack.back().Destination == Dest::ColorTable && FStack[FStack.size() - 2].Destination != Dest::ColorTable) {
        // A last colour entry without its ';'.
        if (FRed >= 0 || FGreen >= 0 || FBlue >= 0) {
            FColors.emplace_back(std::max(0, FRed), std::max(0, FGreen), std::max(0, FBlue));
            FRed = FGreen = FBlue = -1;
        }
    }
    const bool wasText = FStack.back().Destination == Dest::Text;
    FStack.pop_back();
    if (wasText && FStack.back().Destination == Dest::Text && FSpanOpen && !(CurrentFormat() == FSpanFormat)) {
        CloseSpan();
    }
}

void Reader::ControlSymbol(unsigned char symbol) {
    switch (symbol) {
    case '\\':
    case '{':
    case '}':
        AppendChar(symbol);
        break;
    case '~':
        AppendChar(0x00A0);
        break;
    case '_':
        AppendChar(0x2011);
        break;
    case '\r':
    case '\n':
        EndParagraph();
        break;
    case '*':
        // An ignorable destination: nothing inside it is shown.
        if (FExtraDepth == 0) {
            Top(FStack).Destination = Dest::Skip;
        }
        break;
    default:
        break; // \- (optional hyphen), \| and the others show nothing
    }
}

void Reader::ControlWord(std::string_view word, bool hasParam, long long param) {
    GroupState& s = Top(FStack);
    const int value = static_cast<int>(std::clamp<long long>(param, -2147483647LL, 2147483647LL));

    if (FExtraDepth == 0 && IsSkippedDestination(word)) {
        s.Destination = Dest::Skip;
        return;
    }
    if (word == "colortbl") {
        if (FExtraDepth == 0 && s.Destination == Dest::Text) {
            s.Destination = Dest::ColorTable;
            FColors.clear();
            FRed = FGreen = FBlue = -1;
        }
        return;
    }
    if (s.Destination == Dest::ColorTable) {
        if (word == "red") {
            FRed = std::clamp(value, 0, 255);
        } else if (word == "green") {
            FGreen = std::clamp(value, 0, 255);
        } else if (word == "blue") {
            FBlue = std::clamp(value, 0, 255);
        }
        return;
    }
    if (word == "bin") {
        // Binary data follows: skip it.
        const size_t count = hasParam && param > 0 ? static_cast<size_t>(std::min<long long>(param, 1LL << 40)) : 0;
        FPos += std::min(count, FIn.size() - FPos);
        return;
    }
    if (word == "ansicpg") {
        // The code page belongs to the document header: only its first statement counts (this also
        // keeps a hostile text from switching tables at every word).
        if (hasParam && value > 0 && !FCodePageSet) {
            FCodePageSet = true;
            if (value != FCodePage) {
                SetCodePage(value);
            }
        }
        return;
    }
    if (s.Destination == Dest::Skip) {
        return;
    }
    if (word == "par" || word == "sect" || word == "page" || word == "row") {
        EndParagraph();
    } else if (word == "line") {
        LineBreak();
    } else if (word == "tab" || word == "cell") {
        AppendChar(u'\t');
    } else if (word == "u") {
        if (hasParam) {
            const int unit = value < 0 ? value + 65536 : value;
            if (unit > 0 && unit <= 0xFFFF) {
                AppendChar(static_cast<char16_t>(unit));
            }
            FSkipCount = s.UcSkip;
        }
    } else if (word == "uc") {
        s.UcSkip = hasParam ? std::clamp(value, 0, 16) : 1;
    } else if (word == "b") {
        s.Bold = !hasParam || value != 0;
    } else if (word == "i") {
        s.Italic = !hasParam || value != 0;
    } else if (word == "ul") {
        s.Underline = !hasParam || value != 0;
    } else if (word == "ulnone") {
        s.Underline = false;
    } else if (word == "fs") {
        s.HalfPoints = hasParam ? std::clamp(value, 2, 800) : 0;
    } else if (word == "cf") {
        s.Color = hasParam ? std::clamp(value, 0, 1 << 20) : 0;
    } else if (word == "plain") {
        s.Bold = s.Italic = s.Underline = false;
        s.HalfPoints = 0;
        s.Color = 0;
    } else if (word == "pard") {
        s.Align = Qt::AlignLeft;
    } else if (word == "ql") {
        s.Align = Qt::AlignLeft;
    } else if (word == "qc") {
        s.Align = Qt::AlignHCenter;
    } else if (word == "qr") {
        s.Align = Qt::AlignRight;
    } else if (word == "qj") {
        s.Align = Qt::AlignJustify;
    } else if (word == "emdash") {
        AppendChar(0x2014);
    } else if (word == "endash") {
        AppendChar(0x2013);
    } else if (word == "bullet") {
        AppendChar(0x2022);
    } else if (word == "lquote") {
        AppendChar(0x2018);
    } else if (word == "rquote") {
        AppendChar(0x2019);
    } else if (word == "ldblquote") {
        AppendChar(0x201C);
    } else if (word == "rdblquote") {
        AppendChar(0x201D);
    }
}

void Reader::ReadPlain() {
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
    AppendText(FLine);
    FLine.clear();
}

TKJVRtfDocument Reader::Run() {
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
void Reader::ReadRtf() {
    while (!AtEnd()) {
        const unsigned char ch = Peek();
        ++FPos;
        if (ch == '{') {
            OpenGroup();
        } else if (ch == '}') {
            CloseGroup();
        } else if (ch == '\\') {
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
bool Reader::ReadControl() {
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
void Reader::ReadControlWord() {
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
    if (FSkipCount > 0) {
        --FSkipCount;
        return;
    }
    ControlWord(word, hasParam, param);
}

// The two hexadecimal digits of \'xx, a byte in the document's code page; an incomplete one shows
// nothing.
void Reader::ReadHexChar() {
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
    if (high >= 0 && low >= 0 && Top(FStack).Destination == Dest::Text) {
        FlushPending();
        AppendText(DecodeByte(static_cast<unsigned char>(high * 16 + low)));
    }
}

// A byte of text (already passed): line ends and NUL bytes of the source show nothing; in the colour
// table ';' ends an entry; in the text a run of ordinary bytes goes out in one piece.
void Reader::ReadText(unsigned char ch) {
    if (ch == '\r' || ch == '\n' || ch == 0) {
        return;
    }
    if (FSkipCount > 0) {
        --FSkipCount;
        return;
    }
    const Dest destination = Top(FStack).Destination;
    if (destination == Dest::ColorTable) {
        ColorTableChar(ch);
        return;
    }
    if (destination != Dest::Text || (ch < 0x20 && ch != '\t')) {
        return;
    }
    FlushPending();
    QString run = DecodeByte(ch);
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

void Reader::ColorTableChar(unsigned char ch) {
    if (ch != ';') {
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
TKJVRtfDocument Reader::Finish() {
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
    doc.Html = QStringLiteral("<html><body>\n") + FBody + QStringLiteral("</body></html>");
    doc.PlainText = FPlain;
    return doc;
}

} // namespace

bool TKJVRtfDocument::HasVisibleText() const {
    for (const QChar ch : PlainText) {
        if (!ch.isSpace()) {
            return true;
        }
    }
    return false;
}

TKJVRtfDocument TKJVRtfReader::Read(std::string_view rtf) {
    return Reader(rtf).Run();
}

} // namespace kjv
