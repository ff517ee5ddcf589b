/*
 * Turns the viewer's user profile into settings-file text and back, and keeps its recent-projects
 * list. UserIniValues and RecentIniValues give the pairs to write, and SetIniValue takes one value
 * read back, checking its form and range before it touches the field. FRecentFiles, most recent
 * first, is reordered by AddRecentFile, given one spelling per file by AddRecentProject and
 * trimmed to FRecentFilesCount by CutRecentFiles. One profile serves the whole program through
 * ViewerUser.
 */
#include "model/settings/KJUser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "model/results/KJExport.h"
#include "yac/YACCodePage.h"
#include "yac/YACLangStr.h"
#include "yac/YACStrings.h"

namespace kj {
namespace {

// The shortest text that reads back as AValue.
std::string ScaleText(double AValue) {
    // With no format given, to_chars writes the shortest text that reads back to the same double,
    // so 0.1 gives "0.1"; if it fails, "1" is written.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return ec == std::errc() ? std::string(buffer, end) : std::string("1");
}

// The whole of AText (spaces around it aside) as one number, else false.
template <typename Number>
bool ParseWhole(std::string_view AText, Number& AValue) {
    const std::string_view text = yac::TrimStr(AText);
    // Every trimmed character must be consumed and the text must not be empty: " 2.5 " gives 2.5,
    // while "2.5x" and "" are refused. A number out of the type's range makes from_chars fail, so
    // it is refused too.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), AValue);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The bounds are inclusive; on a parse failure or a value outside ALow .. AHigh the field keeps
// its value and false is returned.
bool SetLimited(int& AField, std::string_view AText, int ALow, int AHigh) {
    std::int32_t value = 0;
    if (!yac::ParseInt32(AText, value) || value < ALow || value > AHigh) {
        return false;
    }
    AField = value;
    return true;
}

bool SetColor(TKJColor& AField, std::string_view AText) {
    std::int32_t value = 0;
    // Only 0 .. 0xFFFFFF, the three 8-bit channels of TKJColor, is taken; a negative or larger
    // number leaves the field as it was.
    if (!yac::ParseInt32(AText, value) || value < 0 || value > 0xFFFFFF) {
        return false;
    }
    AField = static_cast<TKJColor>(value);
    return true;
}

} // namespace

void TKJVUser::AddRecentFile(std::string_view AFileName) {
    const auto found = std::find(FRecentFiles.begin(), FRecentFiles.end(), AFileName);
    // An entry already first needs nothing. An entry elsewhere is moved rather than duplicated, so
    // adding c to [a, b, c] gives [c, a, b]; an absent one is inserted at the front.
    if (found == FRecentFiles.begin() && found != FRecentFiles.end()) {
        return;
    }
    if (found != FRecentFiles.end()) {
        FRecentFiles.erase(found);
    }
    FRecentFiles.insert(FRecentFiles.begin(), std::string(AFileName));
}

void TKJVUser::AddRecentProject(const std::string& APath) {
    namespace fs = std::filesystem;
    std::error_code error;
    // If no absolute path can be formed, the given path is only tidied and may stay relative; if
    // weakly_canonical fails, the absolute path is tidied instead.
    fs::path path = fs::absolute(fs::path(APath), error);
    if (!error) {
        // Links and "." / ".." resolved where the path exists; a path that does not is only tidied.
        fs::path canonical = fs::weakly_canonical(path, error);
        path = error ? path.lexically_normal() : canonical;
    } else {
        path = fs::path(APath).lexically_normal();
    }
    AddRecentFile(path.string());
    CutRecentFiles();
}

const std::vector<std::string>& TKJVUser::PruneRecentFiles() {
    std::erase_if(FRecentFiles, [](const std::string& AFileName) {
        std::error_code error;
        // is_regular_file with an error code returns false on error, so an entry that cannot be
        // checked is dropped along with folders and missing files.
        return !std::filesystem::is_regular_file(AFileName, error);
    });
    CutRecentFiles();
    return FRecentFiles;
}

void TKJVUser::CutRecentFiles() {
    // A negative count is taken as 0 and empties the list.
    const auto keep = static_cast<std::size_t>(std::max(FRecentFilesCount, 0));
    if (FRecentFiles.size() > keep) {
        FRecentFiles.resize(keep);
    }
}

TKJGridLook TKJVUser::GridLook() const {
    TKJGridLook look;
    look.FFontSize = FFontSize;
    look.FRowSize = FRowSize;
    look.FFixedColor = FFixedColor;
    look.FActiveRowColor = FActiveRowColor;
    return look;
}

// This order is both the order written to the file and the order ReadUserIniText applies the
// values read back; doubles use round-trip text, so a value reads back unchanged.
std::vector<std::pair<std::string, std::string>> TKJVUser::UserIniValues() const {
    return {
        {"Lang", LangCode(FLangSet)},
        {"CalcEpsilon", EpsilonText(FCalcEpsilon)},
        {"FilterNW", std::to_string(FFilterNW)},
        {"FilterNA", std::to_string(FFilterNA)},
        {"OfferNW", std::to_string(FOfferNW)},
        {"OfferNA", std::to_string(FOfferNA)},
        {"FontSize", std::to_string(FFontSize)},
        {"RowSize", std::to_string(FRowSize)},
        {"FixedColor", std::to_string(FFixedColor)},
        {"ActiveRowColor", std::to_string(FActiveRowColor)},
        {"Threads", std::to_string(FThreads)},
        {"ShareRule", std::string(ShareRuleName(FShareRule))},
        {"LogitScale", ScaleText(FLogitScale)},
        {"RfcDraws", std::to_string(FRfc.FDraws)},
        {"RfcAttributeError", ScaleText(FRfc.FAttrError)},
        {"RfcProductError", ScaleText(FRfc.FProductError)},
        {"RfcSeed", std::to_string(FRfc.FSeed)},
        {"CsvSeparator", FCsvSeparator},
        {"ShareBase", std::string(ShareBaseName(FShareBase))},
    };
}

std::vector<std::pair<std::string, std::string>> TKJVUser::RecentIniValues() const {
    std::vector<std::pair<std::string, std::string>> values;
    const auto count = static_cast<std::size_t>(std::max(FRecentFilesCount, 0));
    for (std::size_t i = 0; i < FRecentFiles.size() && values.size() < count; ++i) {
        // The settings file is UTF-8 text: a name that is not (a folder named in another encoding)
        // cannot be kept in it and is left out rather than damage the file.
        if (yac::IsUtf8(FRecentFiles[i])) {
            // Keys count the entries written, not list positions, so a skipped name leaves no gap:
            // [a, x, c] with x not UTF-8 gives File0=a and File1=c. The count limit also applies
            // to the written entries.
            values.emplace_back("File" + std::to_string(values.size()), FRecentFiles[i]);
        }
    }
    return values;
}

bool TKJVUser::SetIniValue(std::string_view AKey, std::string_view AText) {
    if (AKey == "Lang") {
        // Lang is accepted whatever its text; yac::LangCodeIndex maps that text to a language
        // number.
        FLangSet = yac::LangCodeIndex(yac::TrimStr(AText));
        return true;
    }
    if (AKey == "CalcEpsilon") {
        if (yac::TrimStr(AText).empty()) {
            return true; // present but empty: the current value stays
        }
        double value = 0;
        if (!ParseEpsilon(AText, value)) {
            return false;
        }
        FCalcEpsilon = value;
        return true;
    }
    if (AKey == "FilterNW") {
        return SetLimited(FFilterNW, AText, kLevelMin, kLevelMax);
    }
    if (AKey == "FilterNA") {
        return SetLimited(FFilterNA, AText, kLevelMin, kLevelMax);
    }
    if (AKey == "OfferNW") {
        return SetLimited(FOfferNW, AText, kLevelMin, kLevelMax);
    }
    if (AKey == "OfferNA") {
        return SetLimited(FOfferNA, AText, kLevelMin, kLevelMax);
    }
    if (AKey == "FontSize") {
        return SetLimited(FFontSize, AText, kFontSizeMin, kFontSizeMax);
    }
    if (AKey == "RowSize") {
        return SetLimited(FRowSize, AText, kRowSizeMin, kRowSizeMax);
    }
    if (AKey == "FixedColor") {
        return SetColor(FFixedColor, AText);
    }
    if (AKey == "ActiveRowColor") {
        return SetColor(FActiveRowColor, AText);
    }
    if (AKey == "Threads") {
        return SetLimited(FThreads, AText, kThreadsMin, kThreadsMax);
    }
    if (AKey == "ShareRule") {
        const auto rule = ShareRuleFromName(yac::TrimStr(AText));
        if (rule) {
            FShareRule = *rule;
        }
        return rule.has_value();
    }
    if (AKey == "LogitScale") {
        // Taken exactly, or refused: a finite number above 0, nothing else on the line.
        double value = 0;
        // !(value > 0) also refuses NaN, and isfinite refuses infinity, both of which from_chars
        // can produce from text.
        if (!ParseWhole(AText, value) || !(value > 0) || !std::isfinite(value)) {
            return false;
        }
        FLogitScale = value;
        return true;
    }
    if (AKey == "RfcDraws") {
        return SetLimited(FRfc.FDraws, AText, 1, TKJRfcParams::kMaxDraws);
    }
    if (AKey == "RfcAttributeError" || AKey == "RfcProductError") {
        double value = 0;
        if (!ParseWhole(AText, value) || !(value >= 0) || !std::isfinite(value)) {
            return false;
        }
        (AKey == "RfcAttributeError" ? FRfc.FAttrError : FRfc.FProductError) = value;
        return true;
    }
    if (AKey == "RfcSeed") {
        std::uint64_t value = 0;
        // The seed takes any value of the 64-bit unsigned range, with no further check.
        if (!ParseWhole(AText, value)) {
            return false;
        }
        FRfc.FSeed = value;
        return true;
    }
    if (AKey == "CsvSeparator") {
        const std::string_view text = yac::TrimStr(AText);
        if (!IsCsvSeparatorSetting(text)) {
            return false;
        }
        FCsvSeparator = std::string(text);
        return true;
    }
    if (AKey == "ShareBase") {
        const auto base = ShareBaseFromName(yac::TrimStr(AText));
        if (base) {
            FShareBase = *base;
        }
        return base.has_value();
    }
    return false;
}

void TKJVUser::AppendRecentFile(std::string_view AFileName) {
    FRecentFiles.emplace_back(AFileName);
}

std::string TKJVUser::LangCode(std::uint8_t ALang) {
    // Any number other than LangAll and LangPL, unknown ones included, is written as "EN".
    switch (ALang) {
    case yac::LangAll:
        return "XX";
    case yac::LangPL:
        return "PL";
    default:
        return "EN";
    }
}

std::string TKJVUser::EpsilonText(double AValue) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal mark is always '.'; if it fails, the text of the
    // default epsilon is used.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    if (result.ec != std::errc()) {
        return "0.001";
    }
    return std::string(buffer, result.ptr);
}

bool TKJVUser::ParseEpsilon(std::string_view AText, double& AOutValue) {
    double value = 0;
    // The trimmed text is capped at 64 characters before parsing; a negative value is refused, and
    // AOutValue then stays unchanged.
    if (yac::TrimStr(AText).size() > 64 || !yac::ParseFloatAnySep(AText, value) || value < 0) {
        return false;
    }
    AOutValue = value;
    return true;
}

TKJVUser& ViewerUser() {
    // A function-local static, built with the field defaults on the first call and kept until the
    // program ends.
    static TKJVUser user;
    return user;
}

} // namespace kj
