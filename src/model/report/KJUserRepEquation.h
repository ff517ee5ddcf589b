#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mu {
class Parser;
}

// One parsed equation of the user report, over the expression parser: numbers with '.', the
// arithmetic operators (+ - * / ^) with the usual precedence, comparisons (< > <= >= = <>) giving 1 or
// 0, parentheses, the predefined functions (SQR … IF, written in any case) with arguments separated by
// ',', and variables made of letters, digits and '_'. Every variable the text uses is listed in the
// order of its first appearance; the caller gives each its value before Eval. Any failing operation
// (division by zero, an argument outside a function's domain, an overflow) fails the evaluation.
namespace kj {

class TKJUserRepEquation {
public:
    TKJUserRepEquation();
    ~TKJUserRepEquation();
    TKJUserRepEquation(const TKJUserRepEquation&) = delete;
    TKJUserRepEquation& operator=(const TKJUserRepEquation&) = delete;

    // Parses AText; false on a syntax error (the parser's own message is not kept).
    bool Parse(std::string_view AText);

    // The variables of the parsed text, as written, in the order of first appearance.
    const std::vector<std::string>& VarNames() const { return FNames; }
    // Sets the value of variable AIdx of VarNames.
    void SetVarValue(std::size_t AIdx, double AValue);

    // The value of the parsed text; none when the evaluation fails or is not finite.
    std::optional<double> Eval();

    // The value of a predefined variable ("PI", "X", "Y", in any case); none for other names.
    static std::optional<double> PredefinedVar(std::string_view AName);
    // The field number of a field reference: "F" (either case) followed by decimal digits only; none
    // otherwise (also beyond the range of int).
    static std::optional<int> FieldRefNumber(std::string_view AName);

private:
    static double* VarFactory(const char* AName, void* AUserData);

    std::unique_ptr<mu::Parser> FParser;
    std::deque<double> FValues; // stable addresses for the parser
    std::vector<std::string> FNames;
    bool FParsed = false;
};

} // namespace kj
