// The rich-text reader of the survey descriptions: one table of RTF snippets and the text and
// formatting they must give, plus malformed input that must still give a document.
#include "windows/common/KJVRtfReader.h"

#include <string>

#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

using kjv::TKJVRtfReader;

namespace {
// Turns a string literal into bytes for the data tables; the bytes stop at the first zero byte.
QByteArray Bytes(const char* AText) {
    return QByteArray(AText);
}
// Views the array's bytes without copying; the view is valid only while the array lives, which
// each test keeps around the call.
std::string_view View(const QByteArray& ABytes) {
    return {ABytes.constData(), static_cast<size_t>(ABytes.size())};
}
} // namespace

class KJVRtfReaderTest : public QObject {
    Q_OBJECT

private slots:
    void PlainText_data();
    void PlainText();
    void Formatting_data();
    void Formatting();
    void ColourTableGivesTextColour();
    void FontSizeIsHalfPoints();
    void AlignmentOfParagraph();
    void DeepNestingKeepsText();
    void DeepNestingDoesNotLeakFormatting();
    void HugeAndHostileInputIsBounded();
    void EmptyAndBlankDocumentsHaveNoVisibleText();
    void GoldenDescriptionsRead_data();
    void GoldenDescriptionsRead();
    void HtmlLoadsIntoTextBrowser();
};

void KJVRtfReaderTest::PlainText_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("simple paragraph") << Bytes("{\\rtf1\\ansi Hello\\par}") << QString("Hello\n");
    QTest::newRow("cp1250 hex a-ogonek") << Bytes("{\\rtf1\\ansi\\ansicpg1250 \\'b9\\par}") << QString::fromUtf8("ą\n");
    QTest::newRow("default code page is 1250") << Bytes("{\\rtf1\\ansi \\'9c\\'bf\\'f3}") << QString::fromUtf8("śżó");
    QTest::newRow("cp1252 when declared") << Bytes("{\\rtf1\\ansi\\ansicpg1252 \\'e9\\'80}") << QString::fromUtf8("é€");
    QTest::newRow("cp1251 when declared") << Bytes("{\\rtf1\\ansi\\ansicpg1251 \\'e0}") << QString::fromUtf8("а");
    // \ansicpg1252 is declared first, so the nested 1251 is ignored and \'e0 reads as à.
    QTest::newRow("only the first code page counts") << Bytes("{\\rtf1\\ansicpg1252 {\\ansicpg1251 \\'e0}}") << QString::fromUtf8("à");
    QTest::newRow("unknown code page is 1250") << Bytes("{\\rtf1\\ansicpg99999 \\'b9}") << QString::fromUtf8("ą");
    QTest::newRow("raw 8-bit byte in code page") << Bytes("{\\rtf1 \xb3\xb9}") << QString::fromUtf8("łą");
    QTest::newRow("unicode with replacement skipped") << Bytes("{\\rtf1 \\u322?a}") << QString::fromUtf8("ła");
    // A negative parameter is taken plus 65536: -3998 + 65536 = 61538 = 0xF062.
    QTest::newRow("negative unicode") << Bytes("{\\rtf1 \\u-3998?}") << QString(QChar(0xF062));
    QTest::newRow("uc2 skips two") << Bytes("{\\rtf1\\uc2 \\u380\\'bf\\'bfx}") << QString::fromUtf8("żx");
    QTest::newRow("uc0 skips nothing") << Bytes("{\\rtf1\\uc0 \\u380 x}") << QString::fromUtf8("żx");
    QTest::newRow("skip stops at group end") << Bytes("{\\rtf1\\uc3 {\\u380}ab}") << QString::fromUtf8("żab");
    QTest::newRow("uc scoped to group") << Bytes("{\\rtf1 {\\uc2 \\u380??}\\u380?b}") << QString::fromUtf8("żżb");
    // -10179 and -8704 become 0xD83D and 0xDE00, a surrogate pair joined into one character.
    QTest::newRow("surrogate pair") << Bytes("{\\rtf1 \\u-10179?\\u-8704?}") << QString::fromUtf8("😀");
    QTest::newRow("lone surrogate replaced") << Bytes("{\\rtf1 \\u-10179?x}") << QString::fromUtf8("\xEF\xBF\xBDx");
    QTest::newRow("font table skipped") << Bytes("{\\rtf1{\\fonttbl{\\f0 Arial;}}x}") << QString("x");
    QTest::newRow("stylesheet and info skipped") << Bytes("{\\rtf1{\\stylesheet{Normal;}}{\\info{\\title T}{\\author A}}x}") << QString("x");
    QTest::newRow("ignorable destination skipped") << Bytes("{\\rtf1{\\*\\generator Writer 1.0;}x{\\*\\unknownthing a{b}c}y}") << QString("xy");
    QTest::newRow("picture skipped") << Bytes("{\\rtf1 a{\\pict\\pngblip 89504e47}b}") << QString("ab");
    QTest::newRow("field result kept, instruction skipped") << Bytes("{\\rtf1{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}") << QString("link");
    QTest::newRow("unknown control word ignored") << Bytes("{\\rtf1\\foo12 \\barbaz x}") << QString("x");
    QTest::newRow("escaped braces and backslash") << Bytes("{\\rtf1 \\{a\\}\\\\}") << QString("{a}\\");
    QTest::newRow("line break and tab") << Bytes("{\\rtf1 a\\line b\\tab c}") << QString("a\nb\tc");
    QTest::newRow("special characters") << Bytes("{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\~}") << QString::fromUtf8("—–•‘’“”\u00A0");
    // Raw CR and LF are dropped, while a backslash followed by a line end acts as a paragraph
    // break.
    QTest::newRow("raw line ends ignored") << Bytes("{\\rtf1 a\r\nb\\\r\nc}") << QString("ab\nc");
    // \bin3 takes the three bytes after its space, }{x, as binary data, so the next } closes the
    // group and b is kept.
    QTest::newRow("binary data skipped") << Bytes("{\\rtf1 a{\\bin3 }{x}b}") << QString("ab");
    QTest::newRow("unbalanced closing braces") << Bytes("{\\rtf1 a}}}b}") << QString("ab");
    QTest::newRow("unclosed groups") << Bytes("{\\rtf1 a{\\b b{\\i c") << QString("abc");
    QTest::newRow("truncated control word") << Bytes("{\\rtf1 a\\") << QString("a");
    QTest::newRow("truncated hex") << Bytes("{\\rtf1 a\\'b") << QString("a");
    // A hex escape with non-hex digits produces no character, and the digits are read as ordinary
    // text.
    QTest::newRow("bad hex") << Bytes("{\\rtf1 a\\'zzb}") << QString("azzb");
    QTest::newRow("truncated unicode") << Bytes("{\\rtf1 \\u") << QString();
    QTest::newRow("huge number parameter") << Bytes("{\\rtf1\\fs999999999999999999999 x\\u99999999999999?y}") << QString("xy");
    // Input without an RTF header is read as plain text in code page 1250, with CR LF becoming one
    // newline.
    QTest::newRow("not rich text") << Bytes("Plain \xb3\r\nsecond") << QString::fromUtf8("Plain ł\nsecond");
    // Plain-text output keeps markup characters literally.
    QTest::newRow("html special characters") << Bytes("{\\rtf1 <b>&amp;}") << QString("<b>&amp;");
    // clang-format on
}

void KJVRtfReaderTest::PlainText() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QCOMPARE(TKJVRtfReader::ToPlainText(View(rtf)), text);
}

void KJVRtfReaderTest::Formatting_data() {
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    // clang-format off
    QTest::newRow("bold group") << Bytes("{\\rtf1 {\\b bold} plain}") << "bold" << true << false << false;
    QTest::newRow("bold ends with group") << Bytes("{\\rtf1 {\\b bold} plain}") << "plain" << false << false << false;
    QTest::newRow("b0 switches off") << Bytes("{\\rtf1 \\b x\\b0 plain}") << "plain" << false << false << false;
    QTest::newRow("italic") << Bytes("{\\rtf1 {\\i it}}") << "it" << false << true << false;
    QTest::newRow("underline") << Bytes("{\\rtf1 {\\ul un}}") << "un" << false << false << true;
    QTest::newRow("ulnone") << Bytes("{\\rtf1 \\ul x\\ulnone plain}") << "plain" << false << false << false;
    QTest::newRow("plain resets") << Bytes("{\\rtf1 \\b\\i\\ul x\\plain plain}") << "plain" << false << false << false;
    QTest::newRow("all three") << Bytes("{\\rtf1 \\b\\i\\ul all}") << "all" << true << true << true;
    // \b0 inside an ignorable destination is skipped with its group, so bold stays on.
    QTest::newRow("skipped group keeps formatting") << Bytes("{\\rtf1 \\b{\\*\\x \\b0}bold}") << "bold" << true << false << false;
    // clang-format on
}

namespace {
// Loads the HTML into a fresh document and reports the format at the first match of the word, or a
// default format when the word is missing.
QTextCharFormat FormatOf(const QString& AHtml, const QString& AWord) {
    QTextDocument doc;
    doc.setHtml(AHtml);
    QTextCursor found = doc.find(AWord);
    if (found.isNull()) {
        return {};
    }
    QTextCursor at(&doc);
    // charFormat reports the character before the cursor, so one past the match start gives the
    // word's first character.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat();
}
} // namespace

void KJVRtfReaderTest::Formatting() {
    QFETCH(QByteArray, rtf);
    QFETCH(QString, word);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    const QString html = TKJVRtfReader::ToHtml(View(rtf));
    QTextDocument doc;
    doc.setHtml(html);
    // Fails with the generated HTML as its message when the word is missing, since a missing word
    // would otherwise compare as a default format.
    QVERIFY2(!doc.find(word).isNull(), qPrintable(html));
    const QTextCharFormat format = FormatOf(html, word);
    // Bold means a weight at or above QFont::Bold, not one exact value.
    QCOMPARE(format.fontWeight() >= QFont::Bold, bold);
    QCOMPARE(format.fontItalic(), italic);
    QCOMPARE(format.fontUnderline(), underline);
}

void KJVRtfReaderTest::ColourTableGivesTextColour() {
    // The leading ; makes entry 0 the automatic colour; \cf1 and \cf2 pick the two listed colours,
    // while \cf0 and the out-of-range \cf9 leave the text without a colour.
    const QByteArray rtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
                         "{\\cf1 red}{\\cf2 green}{\\cf0 auto}{\\cf9 missing}}");
    const QString html = TKJVRtfReader::ToHtml(View(rtf));
    QCOMPARE(FormatOf(html, "red").foreground().color(), QColor(255, 0, 0));
    QCOMPARE(FormatOf(html, "green").foreground().color(), QColor(0, 128, 0));
    QVERIFY(FormatOf(html, "auto").foreground().style() == Qt::NoBrush);
    QVERIFY(FormatOf(html, "missing").foreground().style() == Qt::NoBrush);
    // Colours change only formatting; the plain text is the four words joined.
    QCOMPARE(TKJVRtfReader::ToPlainText(View(rtf)), QString("redgreenautomissing"));
}

void KJVRtfReaderTest::FontSizeIsHalfPoints() {
    const QByteArray rtf("{\\rtf1 {\\fs28 big}{\\fs17 small}}");
    const QString html = TKJVRtfReader::ToHtml(View(rtf));
    // \fs counts half points: 28 / 2 = 14 and 17 / 2 = 8.5.
    QCOMPARE(FormatOf(html, "big").fontPointSize(), 14.0);
    QCOMPARE(FormatOf(html, "small").fontPointSize(), 8.5);
}

void KJVRtfReaderTest::AlignmentOfParagraph() {
    // \pard resets the centring to left before the second paragraph, and \qr right-aligns the
    // third.
    const QByteArray rtf("{\\rtf1 \\qc centre\\par\\pard left\\par\\qr right\\par}");
    QTextDocument doc;
    doc.setHtml(TKJVRtfReader::ToHtml(View(rtf)));
    QCOMPARE(doc.blockCount(), 3);
    QVERIFY(doc.findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHCenter);
    QVERIFY(doc.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignLeft);
    QVERIFY(doc.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignRight);
    QCOMPARE(doc.findBlockByNumber(1).text(), QString("left"));
}

void KJVRtfReaderTest::DeepNestingKeepsText() {
    // Far more groups than kMaxDepth; the text inside them and after them must still come through.
    const int depth = 100000;
    std::string rtf = "{\\rtf1 ";
    rtf.append(depth, '{');
    rtf += "deep";
    rtf.append(depth, '}');
    rtf += "after}";
    QCOMPARE(TKJVRtfReader::ToPlainText(rtf), QString("deepafter"));
}

void KJVRtfReaderTest::DeepNestingDoesNotLeakFormatting() {
    std::string rtf = "{\\rtf1 ";
    // Twenty groups past kMaxDepth, with \b set inside; once all braces close, the text after them
    // must not be bold.
    rtf.append(TKJVRtfReader::kMaxDepth + 20, '{');
    rtf += "\\b deep";
    rtf.append(TKJVRtfReader::kMaxDepth + 20, '}');
    rtf += " after}";
    const QString html = TKJVRtfReader::ToHtml(rtf);
    QCOMPARE(FormatOf(html, "after").fontWeight() >= QFont::Bold, false);
}

void KJVRtfReaderTest::HugeAndHostileInputIsBounded() {
    // Only MaxInput bytes are read; the output grows no faster than the input.
    std::string rtf = "{\\rtf1 ";
    // 1000 bytes more than kMaxInput, so the cut-off is reached; the second check shows the text
    // read before the limit is kept.
    rtf.append(TKJVRtfReader::kMaxInput + 1000, 'a');
    const QString text = TKJVRtfReader::ToPlainText(rtf);
    QVERIFY(text.size() <= static_cast<qsizetype>(TKJVRtfReader::kMaxInput));
    QVERIFY(text.size() > 1000);
    std::string fmt = "{\\rtf1 ";
    // 20000 repetitions of a 12-byte pattern give about 240000 bytes; the HTML must stay under 40
    // times that size.
    for (int i = 0; i < 20000; ++i) {
        fmt += "{\\b a}{\\i b}";
    }
    fmt += "}";
    const QString html = TKJVRtfReader::ToHtml(fmt);
    QVERIFY(html.size() < static_cast<qsizetype>(fmt.size()) * 40);
}

void KJVRtfReaderTest::EmptyAndBlankDocumentsHaveNoVisibleText() {
    // An empty input, an empty header and a document of only a font table and paragraph breaks all
    // have no visible text.
    QVERIFY(!TKJVRtfReader::Read("").HasVisibleText());
    QVERIFY(!TKJVRtfReader::Read("{\\rtf1}").HasVisibleText());
    QVERIFY(!TKJVRtfReader::Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}\\par \\par}").HasVisibleText());
    QVERIFY(TKJVRtfReader::Read("{\\rtf1 x}").HasVisibleText());
}

void KJVRtfReaderTest::GoldenDescriptionsRead_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("any language") << "golden.block100.rtf" << QString("Golden study (any language).\n");
    QTest::newRow("Polish") << "golden.block101.rtf"
                            << QString::fromUtf8("Badanie kawy świeżo palonej: 24 respondentów.\nKawa żółta.\n");
    QTest::newRow("English") << "golden.block102.rtf" << QString("Coffee study: 24 respondents, fresh roast.\n");
}

void KJVRtfReaderTest::GoldenDescriptionsRead() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    // The samples come from a shared folder fixed at build time; the test is skipped where the
    // file cannot be opened.
    QFile in(QStringLiteral(QUANTELLO_SHARED_DIR "/samples/") + file);
    if (!in.open(QIODevice::ReadOnly)) {
        QSKIP("the shared golden samples are not on this machine");
    }
    const QByteArray bytes = in.readAll();
    QCOMPARE(TKJVRtfReader::ToPlainText(View(bytes)), text);
}

void KJVRtfReaderTest::HtmlLoadsIntoTextBrowser() {
    QTextBrowser browser;
    // The hex escapes decode under the default code page 1250 to żół, and the two paragraphs
    // become two lines in the browser's plain text.
    browser.setHtml(TKJVRtfReader::ToHtml("{\\rtf1 {\\b Kawa} \\'bf\\'f3\\'b3ta\\par second\\par}"));
    QCOMPARE(browser.toPlainText(), QString::fromUtf8("Kawa żółta\nsecond"));
}

QTEST_MAIN(KJVRtfReaderTest)
#include "KJVRtfReaderTest.moc"
