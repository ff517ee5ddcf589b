#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/engine/KJShareBase.h"
#include "yac/YACLangStr.h"

// The viewer's per-user profile: interface language, the utility tolerance, the sample-size warning
// and alert levels, and the look of every table. Plain data with its defaults; the INI file that
// keeps it between runs is read and written by the windows layer (windows/main/KJVUserIni.h), which moves
// only text: every conversion and range check lives here.
namespace kj {

// A colour as stored in the settings file: red + 256 * green + 65536 * blue.
using TKJColor = std::uint32_t;
constexpr TKJColor ColorRGB(int ARed, int AGreen, int ABlue) {
    return static_cast<TKJColor>((ARed & 0xFF) | ((AGreen & 0xFF) << 8) | ((ABlue & 0xFF) << 16));
}
constexpr int ColorRed(TKJColor AColor) {
    return static_cast<int>(AColor & 0xFF);
}
constexpr int ColorGreen(TKJColor AColor) {
    return static_cast<int>((AColor >> 8) & 0xFF);
}
constexpr int ColorBlue(TKJColor AColor) {
    return static_cast<int>((AColor >> 16) & 0xFF);
}

// The look of every table, as the user settings keep it and the grid shows it: FontName at FFontSize
// for body and fixed cells, default row height FRowSize, fixed cells filled with FFixedColor, the
// active row and the selection shown in FActiveRowColor. The defaults are the settings' defaults.
struct TKJGridLook {
    static constexpr std::string_view kFontName = "Verdana";
    int FFontSize = 8;                                  // points
    int FRowSize = 18;                                  // pixels
    TKJColor FFixedColor = ColorRGB(235, 240, 245);     // 16117995
    TKJColor FActiveRowColor = ColorRGB(230, 218, 230); // 15129318
};

struct TKJVUser {
    // Base name of the settings file ("ZTW.ini") and of its folder.
    static constexpr std::string_view kINIFileName = "ZTW";
    static constexpr std::string_view kUserSection = "User";
    static constexpr std::string_view kRecentFilesSection = "RecentFiles";
    static constexpr std::string_view kWindowSection = "Window";

    // Ranges of the settings window; a value read from the file outside them is refused.
    static constexpr int kLevelMin = 0, kLevelMax = 1000, kLevelStep = 5;
    static constexpr int kFontSizeMin = 6, kFontSizeMax = 30;
    static constexpr int kRowSizeMin = 16, kRowSizeMax = 50;
    static constexpr int kEpsilonDecimals = 8;
    static constexpr int kThreadsMin = 0, kThreadsMax = 1024;
    // How many recently opened projects the viewer keeps (and its picker shows).
    static constexpr int kRecentProjectsMax = 10;

    std::uint8_t FLangSet = yac::LangEN;        // interface language: yac::LangAll, LangPL or LangEN
    std::vector<std::string> FRecentFiles;      // most recent first
    int FRecentFilesCount = kRecentProjectsMax; // how many recent files the file keeps

    double FCalcEpsilon = 0.001; // two utilities within this margin count as equal
    int FFilterNW = 200;         // filtered N at or below which a warning is shown
    int FFilterNA = 75;          // filtered N at or below which an alert is shown
    int FOfferNW = 50;           // offer N at or below which a warning is shown
    int FOfferNA = 20;           // offer N at or below which an alert is shown
    // The table look (TKJGridLook), kept as the four values the settings file and window show.
    int FFontSize = TKJGridLook{}.FFontSize;
    int FRowSize = TKJGridLook{}.FRowSize;
    TKJColor FFixedColor = TKJGridLook{}.FFixedColor;
    TKJColor FActiveRowColor = TKJGridLook{}.FActiveRowColor;
    // The main window's place as the user left it, "x,y,width,height" with ",max" appended when it was
    // maximised; empty until the window has been closed once (section "Window", key "Main").
    std::string FMainWindow;
    // Where the user left the conjoint window's divider: the scenario pane's width in pixels; 0 until
    // it was dragged (key "ConjPane" of the same section).
    int FConjPaneWidth = 0;
    // The conjoint window shows confidence ranges (its "Show ranges" switch); off until switched on (key
    // "ConjRanges" of the same section, written only while on).
    bool FConjRanges = false;
    int FThreads = 0; // threads of the simulations, 0: every core (QUANTELLO_THREADS in the environment caps it)
    TKJShareBase FShareBase = TKJShareBase::Filtered;            // what shares are proportions of ("ShareBase")
    TKJShareRuleKind FShareRule = TKJShareRuleKind::FirstChoice; // the share rule ("ShareRule")
    double FLogitScale = 1; // the logit rule's scale, a finite number above 0 ("LogitScale")
    // Randomized first choice: draws ("RfcDraws", 1 .. TKJRfcParams::kMaxDraws), the attribute-error and
    // product-error magnitudes ("RfcAttributeError", "RfcProductError", finite, at least 0) and the seed
    // ("RfcSeed", 0 .. 2^64 - 1).
    TKJRfcParams FRfc;
    // The separator of exported CSV files: "comma", "semicolon", "tab", or empty for the language's
    // convention ("CsvSeparator"; see CsvFormatFor).
    std::string FCsvSeparator;

    // Moves AFileName to the front of FRecentFiles (inserting it when absent). The list is cut to
    // FRecentFilesCount only when saved.
    void AddRecentFile(std::string_view AFileName);
    // A project that opened: its absolute canonical path goes to the front of FRecentFiles (once) and
    // the list is cut to FRecentFilesCount, so another spelling of the same file takes no second place.
    void AddRecentProject(const std::string& APath);
    // Drops the entries that are no longer a file (moved, deleted) and cuts the list to
    // FRecentFilesCount; the rest, most recent first, is what the project picker offers.
    const std::vector<std::string>& PruneRecentFiles();
    // Cuts FRecentFiles to its first FRecentFilesCount entries.
    void CutRecentFiles();

    TKJGridLook GridLook() const;

    // The "User" section in the order it is written: "Lang" first, then the eleven values.
    std::vector<std::pair<std::string, std::string>> UserIniValues() const;
    // The "RecentFiles" section: "File0", "File1"... for the first min(count, list size) entries whose
    // names are UTF-8 (the others are left out).
    std::vector<std::pair<std::string, std::string>> RecentIniValues() const;

    // Takes one value of the "User" section as read from the file. A malformed or out-of-range value
    // leaves the field unchanged and returns false; an unknown key returns false.
    bool SetIniValue(std::string_view AKey, std::string_view AText);
    // Appends a "RecentFiles" value (called for "File0" .. "File<count-1>" that exist).
    void AppendRecentFile(std::string_view AFileName);

    // "XX", "PL" or "EN" for a language number (anything else "EN").
    static std::string LangCode(std::uint8_t ALang);
    // The epsilon as written to the file: shortest round-trip text with '.' as decimal mark.
    static std::string EpsilonText(double AValue);
    // Reads '.' or ',' as decimal mark (blanks around are ignored); only finite values >= 0.
    static bool ParseEpsilon(std::string_view AText, double& AOutValue);
};

// The single program-wide settings object, defaults until the settings file is read.
TKJVUser& ViewerUser();

} // namespace kj
