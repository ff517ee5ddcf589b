#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The writer of definition text. Lines are the indentation, the text and CR LF; the text is converted
// from UTF-8 to Windows-1250 (characters the code page lacks become '?'). Every value written reads back
// unchanged with TYDSScanner:
//   - strings without line breaks are short strings ("a""b"); a string holding CR or LF is a long string
//     <<…>> (">>" inside doubled), which keeps its line breaks;
//   - numbers are fixed notation with '.', never an exponent form, at any magnitude.
// (AcceptValueString normalises what it reads: a CR LF pair becomes a space and runs of spaces one
// space; list strings and the generic tree are taken as written.)
//
//   TYDSWriter w;
//   w.WriteStringValue("SurveyID", surveyID);
//   w.WriteDefStart("VarsDef");
//   w.WriteIntegerValue("RecCount", 250);
//   w.WriteNumberValue("IncValue", 1.0);            // "IncValue = 1.00;"
//   w.WriteStringListValue("LvlIDs", ids);         // "LvlIDs = "A", "B";"
//   w.WriteDefEnd();
//   std::string bytes = w.TakeBytes();              // Windows-1250, CR LF, ready to encrypt
namespace yac {

class TYDSWriter {
public:
    // Indentation of the next line (grows by 2 inside each definition).
    int Indent() const { return FIndent; }
    const std::string& Bytes() const { return FOut; }
    std::string TakeBytes();

    // That many spaces, the text, CR LF. Line breaks inside `text` are written as they are.
    void WriteIndentedLine(std::string_view AText);
    // "Set <name>", then the indentation grows by 2.
    void WriteDefStart(std::string_view AName, std::string_view AComment = {});
    // The indentation shrinks by 2 (never below 0: a contract violation), then "End;".
    void WriteDefEnd(std::string_view AComment = {});
    // "<name> = <value>;"
    void WriteIntegerValue(std::string_view AName, std::int32_t AValue, std::string_view AComment = {});
    // 1 for true, 0 for false.
    void WriteBooleanValue(std::string_view AName, bool AValue, std::string_view AComment = {});
    // The value as a string literal (YDSQuoteStr).
    void WriteStringValue(std::string_view AName, std::string_view AValue, std::string_view AComment = {});
    // The value text unchanged (numbers, lists, identifier values built by the functions below).
    void WriteRawValue(std::string_view AName, std::string_view AValueText, std::string_view AComment = {});

    // Conveniences over WriteRawValue. An empty integer or number list is a contract violation (there is
    // no written form; the entry is left out).
    void WriteNumberValue(std::string_view AName, double AValue, int ADecimals = 2, std::string_view AComment = {});
    void WriteIntegerListValue(std::string_view AName, const std::vector<std::int32_t>& AValues,
                               std::string_view AComment = {});
    void WriteNumberListValue(std::string_view AName, const std::vector<double>& AValues, int ADecimals = 2,
                              std::string_view AComment = {});
    // An empty list is written as one empty string ("" ): a list cannot be empty in definition text, and
    // this form reads without error everywhere; readers of identifier lists drop identifiers that match
    // nothing, so it reads back as no identifiers.
    void WriteStringListValue(std::string_view AName, const std::vector<std::string>& AValues,
                              std::string_view AComment = {});

private:
    void WriteEntry(std::string_view AName, std::string_view AValueText, std::string_view AComment);

    std::string FOut;
    int FIndent = 0;
};

// Fixed notation with `decimals` digits (0 … 30) and '.' as the decimal mark, under any locale and at
// any magnitude (never an exponent form): 1234.5 -> "1234.50", 1e15 -> "1000000000000000.00". The value
// is first rounded to 12 significant digits, then to the decimals, halves away from zero (the rule of
// FloatToFixedStrWith, and of the numbers shown to the user). NaN is written as 0 and ±infinity as ±the
// largest double: definition text has no form for them. The form of every number in definition text.
std::string YDSFloatToDotStr(double AValue, int ADecimals);
// The shortest fixed-notation text that reads back as exactly `value`, always with a decimal point
// ("3.0", "0.1", "-2.75"), so it is read as a float token.
std::string YDSFloatToExactStr(double AValue);
// A string literal: a short string with doubled quotes, or a long string when the value holds CR or LF.
std::string YDSQuoteStr(std::string_view AValue);
// "1, 2, 3"; "1.00, 2.50"; "\"a\", \"b\"" (an empty string list gives "\"\"").
std::string YDSJoinIntegers(const std::vector<std::int32_t>& AValues, std::string_view ASeparator = ", ");
std::string YDSJoinFloats(const std::vector<double>& AValues, int ADecimals, std::string_view ASeparator = ", ");
std::string YDSJoinQuoted(const std::vector<std::string>& AValues, std::string_view ASeparator = ", ");
// Whether `name` can be an entry or definition name: an identifier that is not a keyword.
bool IsYDSName(std::string_view AName);

} // namespace yac
