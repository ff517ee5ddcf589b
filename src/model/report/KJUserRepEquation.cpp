/*
 * Wraps muParser so that one report equation is parsed once and then evaluated as often as needed
 * with values the caller supplies. Parse builds a fresh parser that knows only the operators and
 * functions set up in InitParser. Before parsing it writes function names in capitals so they
 * match in any case, and VarFactory turns every unknown name into a numbered variable slot. The
 * caller fills those slots by index through SetVarValue and then calls Eval. Eval turns an
 * EEquationFailed from the checked operators and functions, a parser error, or a non-finite result
 * into an empty optional. PredefinedVar and FieldRefNumber are static helpers for names and use no
 * parser.
 */
#include "model/report/KJUserRepEquation.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <muParser.h>
#include <numbers>
#include <random>

namespace kj {

namespace {

// Raised by an operator or function whose result is undefined; ends the evaluation.
struct EEquationFailed {};

// Each arithmetic operator and function passes its result through here, so an overflow to infinity
// or a NaN ends the evaluation at once instead of flowing on.
double Checked(double AValue) {
    if (!std::isfinite(AValue)) {
        throw EEquationFailed{};
    }
    return AValue;
}

double OpAdd(double AX, double AY) {
    return Checked(AX + AY);
}
double OpSub(double AX, double AY) {
    return Checked(AX - AY);
}
double OpMul(double AX, double AY) {
    return Checked(AX * AY);
}
double OpDiv(double AX, double AY) {
    // A zero divisor fails even when AX is 0, so 0/0 is rejected here rather than producing NaN.
    if (AY == 0) {
        throw EEquationFailed{};
    }
    return Checked(AX / AY);
}
double OpPow(double AX, double AY) {
    return Checked(std::pow(AX, AY));
}
// The comparisons give exactly 1 or 0 and are not checked, since they cannot overflow.
double OpLess(double AX, double AY) {
    return AX < AY ? 1 : 0;
}
double OpGreater(double AX, double AY) {
    return AX > AY ? 1 : 0;
}
double OpLessEq(double AX, double AY) {
    return AX <= AY ? 1 : 0;
}
double OpGreaterEq(double AX, double AY) {
    return AX >= AY ? 1 : 0;
}
double OpEqual(double AX, double AY) {
    return AX == AY ? 1 : 0;
}
double OpNotEqual(double AX, double AY) {
    return AX != AY ? 1 : 0;
}
double OpNeg(double AX) {
    return -AX;
}
double OpPlus(double AX) {
    return AX;
}

double FnSqr(double AX) {
    return Checked(AX * AX);
}
double FnSin(double AX) {
    return Checked(std::sin(AX));
}
double FnCos(double AX) {
    return Checked(std::cos(AX));
}
double FnAtan(double AX) {
    return Checked(std::atan(AX));
}
double FnSinh(double AX) {
    return Checked(std::sinh(AX));
}
double FnCosh(double AX) {
    return Checked(std::cosh(AX));
}
double FnCotan(double AX) {
    const double s = std::sin(AX);
    // The sine is exactly 0 only for AX equal to 0, so COTAN(0) fails. Near pi, sin gives about
    // 1.2e-16 and the result is a large finite number, about -8.2e15.
    if (s == 0) {
        throw EEquationFailed{};
    }
    return Checked(std::cos(AX) / s);
}
double FnTan(double AX) {
    return Checked(std::tan(AX));
}
double FnExp(double AX) {
    return Checked(std::exp(AX));
}
double FnLn(double AX) {
    // The negated form also rejects NaN, because NaN > 0 is false.
    if (!(AX > 0)) {
        throw EEquationFailed{};
    }
    return Checked(std::log(AX));
}
double FnLog(double AX) {
    if (!(AX > 0)) {
        throw EEquationFailed{};
    }
    return Checked(std::log10(AX));
}
double FnSqrt(double AX) {
    if (AX < 0) {
        throw EEquationFailed{};
    }
    return Checked(std::sqrt(AX));
}
double FnAbs(double AX) {
    return std::fabs(AX);
}
double FnSign(double AX) {
    return AX > 0 ? 1 : (AX < 0 ? -1 : 0);
}
double FnTrunc(double AX) {
    return std::trunc(AX);
}
double FnCeil(double AX) {
    return std::ceil(AX);
}
double FnFloor(double AX) {
    return std::floor(AX);
}

std::mt19937_64& RandomEngine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}
double Uniform01() {
    return std::uniform_real_distribution<double>(0.0, 1.0)(RandomEngine());
}
// RND(x): a random number in [0, x).
double FnRnd(double AX) {
    return Checked(Uniform01() * AX);
}
// RANDOM(x): a random whole number in [0, x) (0 for x <= 1).
double FnRandom(double AX) {
    // RANDOM(5.7) truncates to 5 and gives floor(u*5), which is 0 to 4. RANDOM(1) and RANDOM(-3)
    // always give 0, because the count is 1 or clamped to 0.
    return Checked(std::floor(Uniform01() * std::max(std::trunc(AX), 0.0)));
}
// INTPOW(x, n): x to the whole power trunc(n).
double FnIntPow(double AX, double AY) {
    // INTPOW(2, 3.9) uses the exponent 3 and gives 8. POW(-8, 1/3) gives NaN from std::pow and
    // fails, while INTPOW(-8, 1/3) uses the exponent 0 and gives 1.
    return Checked(std::pow(AX, std::trunc(AY)));
}
double FnPow(double AX, double AY) {
    return Checked(std::pow(AX, AY));
}
// LOGN(base, x): the logarithm of x to the base.
double FnLogN(double ABase, double AX) {
    // Base 1 is refused because log(1) is 0 and would be the divisor. For example, LOGN(2, 8) = ln
    // 8 / ln 2 = 3.
    if (!(ABase > 0) || ABase == 1 || !(AX > 0)) {
        throw EEquationFailed{};
    }
    return Checked(std::log(AX) / std::log(ABase));
}
double FnMod(double AX, double AY) {
    if (AY == 0) {
        throw EEquationFailed{};
    }
    // The result takes the sign of AX: MOD(-7, 3) is -1.
    return Checked(std::fmod(AX, AY));
}
// The parser evaluates every argument before it calls this function. So IF(x<>0, 1/x, 0) still
// fails when x is 0, because 1/x throws first.
double FnIf(double ACond, double AThen, double AElse) {
    return ACond != 0 ? AThen : AElse;
}
double FnMin(const double* AArgs, int ACount) {
    double result = AArgs[0];
    for (int i = 1; i < ACount; ++i) {
        result = std::min(result, AArgs[i]);
    }
    return result;
}
double FnMax(const double* AArgs, int ACount) {
    double result = AArgs[0];
    for (int i = 1; i < ACount; ++i) {
        result = std::max(result, AArgs[i]);
    }
    return result;
}

char UpperAscii(char AC) {
    return (AC >= 'a' && AC <= 'z') ? static_cast<char>(AC - 'a' + 'A') : AC;
}
bool IsLetter(char AC) {
    return (AC >= 'a' && AC <= 'z') || (AC >= 'A' && AC <= 'Z') || AC == '_';
}
bool IsDigit(char AC) {
    return AC >= '0' && AC <= '9';
}

// Function names are matched without regard to case: every name directly followed (blanks allowed)
// by "(" is written in capitals; variable names keep their case, so messages show them as written.
std::string UpperFunctionNames(std::string_view AText) {
    std::string result(AText);
    std::size_t i = 0;
    while (i < result.size()) {
        const char c = result[i];
        // Numbers are skipped whole so that the 'e' of an exponent is not read as a name. In
        // "1ex", the 'e' is not followed by digits, so the scan stops there and "ex" is then
        // treated as a name.
        if (IsDigit(c) || c == '.') {
            // A number, with an exponent such as 1e-5 (its letter is not a name).
            while (i < result.size() && (IsDigit(result[i]) || result[i] == '.')) {
                ++i;
            }
            if (i < result.size() && (result[i] == 'e' || result[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < result.size() && (result[j] == '+' || result[j] == '-')) {
                    ++j;
                }
                if (j < result.size() && IsDigit(result[j])) {
                    i = j;
                    while (i < result.size() && IsDigit(result[i])) {
                        ++i;
                    }
                }
            }
        } else if (IsLetter(c)) {
            const std::size_t start = i;
            while (i < result.size() && (IsLetter(result[i]) || IsDigit(result[i]))) {
                ++i;
            }
            std::size_t j = i;
            while (j < result.size() && (result[j] == ' ' || result[j] == '\t')) {
                ++j;
            }
            // For example, "sin (x)+abs(y)" becomes "SIN (x)+ABS(y)", while a name not followed by
            // "(" keeps its case.
            if (j < result.size() && result[j] == '(') {
                for (std::size_t k = start; k < i; ++k) {
                    result[k] = UpperAscii(result[k]);
                }
            }
        } else {
            ++i;
        }
    }
    return result;
}

// The comparison folds case for ASCII letters only, byte by byte.
bool SameTextAscii(std::string_view AX, std::string_view AY) {
    if (AX.size() != AY.size()) {
        return false;
    }
    for (std::size_t i = 0; i < AX.size(); ++i) {
        if (UpperAscii(AX[i]) != UpperAscii(AY[i])) {
            return false;
        }
    }
    return true;
}

void InitParser(mu::Parser& AParser) {
    // All of muParser's default functions, constants and operators are removed, so only the names
    // defined below are accepted. In particular, '=' compares here and gives 1 or 0.
    AParser.ClearFun();
    AParser.ClearConst();
    AParser.ClearInfixOprt();
    AParser.ClearPostfixOprt();
    AParser.EnableBuiltInOprt(false);
    AParser.DefineOprt("+", OpAdd, mu::prADD_SUB);
    AParser.DefineOprt("-", OpSub, mu::prADD_SUB);
    AParser.DefineOprt("*", OpMul, mu::prMUL_DIV);
    AParser.DefineOprt("/", OpDiv, mu::prMUL_DIV);
    // Right associativity makes 2^3^2 equal to 2^9, which is 512.
    AParser.DefineOprt("^", OpPow, mu::prPOW, mu::oaRIGHT);
    // The comparisons bind more loosely than '+' and '-', so 1+1=2 gives 1.
    AParser.DefineOprt("<", OpLess, mu::prCMP);
    AParser.DefineOprt(">", OpGreater, mu::prCMP);
    AParser.DefineOprt("<=", OpLessEq, mu::prCMP);
    AParser.DefineOprt(">=", OpGreaterEq, mu::prCMP);
    AParser.DefineOprt("=", OpEqual, mu::prCMP);
    AParser.DefineOprt("<>", OpNotEqual, mu::prCMP);
    AParser.DefineInfixOprt("-", OpNeg);
    AParser.DefineInfixOprt("+", OpPlus);
    // No function is folded at parse time: the parse must never evaluate.
    constexpr bool kNoOpt = false;
    // If folding were allowed, RND(10) would be fixed at one number during parsing, and SQRT(-1)
    // would throw inside Parse.
    AParser.DefineFun("SQR", FnSqr, kNoOpt);
    AParser.DefineFun("SIN", FnSin, kNoOpt);
    AParser.DefineFun("COS", FnCos, kNoOpt);
    AParser.DefineFun("ATAN", FnAtan, kNoOpt);
    AParser.DefineFun("SINH", FnSinh, kNoOpt);
    AParser.DefineFun("COSH", FnCosh, kNoOpt);
    AParser.DefineFun("COTAN", FnCotan, kNoOpt);
    AParser.DefineFun("TAN", FnTan, kNoOpt);
    AParser.DefineFun("EXP", FnExp, kNoOpt);
    AParser.DefineFun("LN", FnLn, kNoOpt);
    AParser.DefineFun("LOG", FnLog, kNoOpt);
    AParser.DefineFun("SQRT", FnSqrt, kNoOpt);
    AParser.DefineFun("ABS", FnAbs, kNoOpt);
    AParser.DefineFun("SIGN", FnSign, kNoOpt);
    AParser.DefineFun("TRUNC", FnTrunc, kNoOpt);
    AParser.DefineFun("CEIL", FnCeil, kNoOpt);
    AParser.DefineFun("FLOOR", FnFloor, kNoOpt);
    AParser.DefineFun("RND", FnRnd, kNoOpt);
    AParser.DefineFun("RANDOM", FnRandom, kNoOpt);
    AParser.DefineFun("INTPOW", FnIntPow, kNoOpt);
    AParser.DefineFun("POW", FnPow, kNoOpt);
    AParser.DefineFun("LOGN", FnLogN, kNoOpt);
    AParser.DefineFun("MIN", FnMin, kNoOpt);
    AParser.DefineFun("MAX", FnMax, kNoOpt);
    AParser.DefineFun("MOD", FnMod, kNoOpt);
    AParser.DefineFun("IF", FnIf, kNoOpt);
}

} // namespace

TKJUserRepEquation::TKJUserRepEquation() = default;
TKJUserRepEquation::~TKJUserRepEquation() = default;

// muParser calls this for each unknown name while it parses and keeps the returned address,
// reading it during each Eval. The deque keeps earlier addresses valid when later variables are
// appended. Each slot starts at 0. FNames and FValues grow together, so VarNames()[i] names the
// slot that SetVarValue(i) writes.
double* TKJUserRepEquation::VarFactory(const char* AName, void* AUserData) {
    auto* self = static_cast<TKJUserRepEquation*>(AUserData);
    self->FValues.push_back(0.0);
    self->FNames.emplace_back(AName);
    return &self->FValues.back();
}

bool TKJUserRepEquation::Parse(std::string_view AText) {
    // The old parser is replaced before the variable lists are cleared, so no parser is left
    // pointing into the cleared deque.
    FParser = std::make_unique<mu::Parser>();
    FValues.clear();
    FNames.clear();
    // FParsed stays false on every failed return, so Eval then gives none.
    FParsed = false;
    try {
        InitParser(*FParser);
        // The factory must be set before SetExpr so that unknown names become variables instead of
        // syntax errors.
        FParser->SetVarFactory(&TKJUserRepEquation::VarFactory, this);
        FParser->SetExpr(UpperFunctionNames(AText));
        FParser->GetUsedVar(); // parses; the factory lists the variables in order
        // Several expressions separated by ',' are not one equation.
        if (FParser->GetNumResults() != 1) {
            return false;
        }
    } catch (const mu::ParserError&) {
        return false;
    } catch (const EEquationFailed&) {
        return false;
    }
    FParsed = true;
    return true;
}

void TKJUserRepEquation::SetVarValue(std::size_t AIdx, double AValue) {
    // An index outside the parsed variables is ignored.
    if (AIdx < FValues.size()) {
        FValues[AIdx] = AValue;
    }
}

std::optional<double> TKJUserRepEquation::Eval() {
    if (!FParsed) {
        return std::nullopt;
    }
    try {
        const double result = FParser->Eval();
        // A non-finite value can still reach here through unchecked paths, such as IF or ABS
        // applied to a variable that holds infinity.
        if (!std::isfinite(result)) {
            return std::nullopt;
        }
        return result;
    } catch (const mu::ParserError&) {
        return std::nullopt;
    } catch (const EEquationFailed&) {
        return std::nullopt;
    }
}

std::optional<double> TKJUserRepEquation::PredefinedVar(std::string_view AName) {
    if (SameTextAscii(AName, "PI")) {
        // PI has its usual value, and X and Y both give 0.
        return std::numbers::pi;
    }
    if (SameTextAscii(AName, "X") || SameTextAscii(AName, "Y")) {
        return 0.0;
    }
    return std::nullopt;
}

std::optional<int> TKJUserRepEquation::FieldRefNumber(std::string_view AName) {
    if (AName.size() < 2 || UpperAscii(AName[0]) != 'F') {
        return std::nullopt;
    }
    const std::string_view digits = AName.substr(1);
    // The digits are checked before calling from_chars because from_chars alone would accept
    // "F-5". For example, "f12" gives 12, "F007" gives 7, and "F" or "F1a" give none.
    for (const char c : digits) {
        if (!IsDigit(c)) {
            return std::nullopt;
        }
    }
    int value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A digit run too large for int, such as "F99999999999", makes from_chars report an
    // out-of-range result and gives none.
    if (ec != std::errc{} || ptr != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace kj
