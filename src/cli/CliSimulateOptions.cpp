// The options of `quantello simulate` that name parts of the project, checked against it before
// anything is simulated.

#include "cli/CliSimulateOptions.h"

#include <charconv>
#include <map>

#include "cli/CliCommon.h"
#include "model/data/KJConj.h"
#include "model/data/KJVars.h"
#include "model/files/KJProject.h"
#include "yac/YACStrings.h"

namespace cli {

namespace {

// The variable whose identifier is AID (any letter case), or -1.
int VariableIndex(const kj::TKJVars& AVars, const std::string& AID) {
    // Scans in index order and returns the first match, so of two identifiers equal up to letter
    // case the lower index wins; null entries are skipped, never matched.
    for (int v = 0; v < AVars.Count(); ++v) {
        if (AVars.At(v) != nullptr && kj::SameIDText(AVars.At(v)->FID, AID)) {
            return v;
        }
    }
    return -1;
}

} // namespace

// Every refusal is thrown before ChooseWeight, so a bad --weight leaves the project's weight as it
// was.
void ApplyWeight(kj::TKJProject& AProject, const std::string& AWeight, std::uint8_t ALang) {
    if (AWeight.empty()) {
        return; // the first weight, as the viewer selects it
    }
    // "none" chooses index -1, which runs the simulation unweighted.
    if (AWeight == "none") {
        AProject.ChooseWeight(-1);
        return;
    }
    const kj::TKJVars& vars = *AProject.FVars;
    int index = -1;
    const int count = vars.WeightCount();
    if (!yac::ParseInt32(AWeight, index)) {
        throw ECli(
            "--weight " + AWeight + ": " +
            Bilingual("oczekiwano numeru wagi (od 0) albo none", "expected a weight index (from 0) or none", ALang));
    }
    // Example: with 3 weights, "2" chooses index 2, while "3" and "-1" are refused with the
    // message "the project has the weights 0-2".
    if (index < 0 || index >= count) {
        throw ECli("--weight " + AWeight + ": " +
                   (count == 0 ? Bilingual("projekt nie ma wag", "the project has no weights", ALang)
                               : Bilingual("projekt ma wagi 0-" + std::to_string(count - 1),
                                           "the project has the weights 0-" + std::to_string(count - 1), ALang)));
    }
    AProject.ChooseWeight(index);
}

// All filters are checked and collected before the first ChooseValues call, so one refused filter
// leaves the whole project unfiltered; an empty AFilters chooses nothing.
void ApplyFilter(kj::TKJProject& AProject, const std::vector<std::string>& AFilters, std::uint8_t ALang) {
    const kj::TKJVars& vars = *AProject.FVars;
    // Keyed by variable index, so filters that name the same variable merge: "R=1" and "r=2"
    // select both codes. The map also passes the variables to ChooseValues in ascending index
    // order.
    std::map<int, std::vector<std::uint8_t>> chosen; // variable -> value flags
    for (const std::string& filter : AFilters) {
        const auto fail = [&](const std::string& APolish, const std::string& AEnglish) {
            throw ECli("--filter " + filter + ": " + Bilingual(APolish, AEnglish, ALang));
        };
        // eq == 0 refuses an empty identifier such as "=1".
        const auto eq = filter.find('=');
        if (eq == std::string::npos || eq == 0) {
            fail("oczekiwano ZMIENNA=KOD[,KOD...]", "expected VARID=CODE[,CODE...]");
        }
        const std::string id = filter.substr(0, eq);
        const int varIdx = VariableIndex(vars, id);
        if (varIdx < 0) {
            fail("nieznana zmienna '" + id + "'", "unknown variable '" + id + "'");
        }
        const kj::TKJVarCAT* var = vars.AtCAT(varIdx);
        if (var == nullptr) {
            fail("zmienna '" + id + "' nie jest kategorialna", "the variable '" + id + "' is not categorical");
        }
        // resize only pads with zeros, so flags set by an earlier filter on the same variable
        // survive; there is one flag per value index, not per code.
        auto& flags = chosen[varIdx];
        flags.resize(static_cast<std::size_t>(var->FValCount), 0);
        std::string_view codes = std::string_view(filter).substr(eq + 1);
        if (codes.empty()) {
            fail("brak kodów", "no codes");
        }
        // Splits at each comma: "1,3" takes "1", drops "1," and takes "3", then stops because no
        // comma is left. A code given twice only sets its flag again.
        while (true) {
            const auto comma = codes.find(',');
            const std::string_view code = codes.substr(0, comma);
            int value = 0;
            if (!yac::ParseInt32(code, value)) {
                fail("'" + std::string(code) + "' nie jest kodem (liczbą całkowitą)",
                     "'" + std::string(code) + "' is not a code (a whole number)");
            }
            const int idx = var->GetValIdx(value);
            if (idx < 0) {
                fail("zmienna " + var->FID + " nie ma kodu " + std::string(code),
                     "the variable " + var->FID + " has no code " + std::string(code));
            }
            flags[static_cast<std::size_t>(idx)] = 1;
            if (comma == std::string_view::npos) {
                break;
            }
            codes.remove_prefix(comma + 1);
        }
    }
    for (const auto& [varIdx, flags] : chosen) {
        AProject.ChooseValues(varIdx, flags);
    }
}

int FlexAttribute(const kj::TKJConj& AConj, const std::string& AFlex, std::uint8_t ALang) {
    if (AFlex.empty()) {
        return -1;
    }
    const int flexAttr = AConj.GetAttrIdxByID(AFlex);
    if (flexAttr < 0) {
        throw ECli("--flex " + AFlex + ": " + Bilingual("nieznany atrybut", "unknown attribute", ALang));
    }
    // An index of -1 means an unknown ID, and index 0 is the brand, so only attributes from index
    // 1 on are returned.
    if (flexAttr == 0) {
        throw ECli("--flex " + AFlex + ": " +
                   Bilingual("elastyczności nie liczy się dla marki (pierwszego atrybutu)",
                             "flexibility is not calculated for the brand (the first attribute)", ALang));
    }
    return flexAttr;
}

std::optional<std::uint64_t> SeedOption(const std::string& ASeed, std::uint8_t ALang) {
    if (ASeed.empty()) {
        return std::nullopt;
    }
    std::uint64_t seed = 0;
    const char* end = ASeed.data() + ASeed.size();
    // from_chars accepts digits only, with no sign and no spaces, so "-1" fails; a value above
    // 2^64 - 1 gives result_out_of_range.
    const auto [ptr, ec] = std::from_chars(ASeed.data(), end, seed);
    // ptr != end refuses trailing text: for "12a" parsing stops at 'a' and the option is refused.
    if (ec != std::errc() || ptr != end) {
        throw ECli("--seed " + ASeed + ": " +
                   Bilingual("oczekiwano liczby całkowitej od 0 do 18446744073709551615",
                             "expected a whole number from 0 to 18446744073709551615", ALang));
    }
    return seed;
}

// The seed is checked first, so a bad --seed is refused even without --ci, then --replicates, then
// --ci. When several options are bad, the message names the first of them in that order. Options
// that are not given keep FBoot's own defaults.
TRangeOptions RangeOptions(const std::string& ACi, const std::string& AReplicates, const std::string& ASeed,
                           std::uint8_t ALang) {
    TRangeOptions options;
    if (const std::optional<std::uint64_t> seed = SeedOption(ASeed, ALang)) {
        options.FBoot.FSeed = *seed;
    }
    if (!AReplicates.empty()) {
        if (ACi.empty()) {
            throw ECli("--replicates " + AReplicates + ": " +
                       Bilingual("dotyczy przedziałów (--ci)", "belongs to the ranges (--ci)", ALang));
        }
        int replicates = 0;
        // Both bounds are inclusive: 10 and 100000 pass, 9 is refused.
        if (!yac::ParseInt32(AReplicates, replicates) || replicates < 10 || replicates > 100000) {
            throw ECli("--replicates " + AReplicates + ": " +
                       Bilingual("oczekiwano liczby całkowitej od 10 do 100000",
                                 "expected a whole number from 10 to 100000", ALang));
        }
        options.FBoot.FReplicates = replicates;
    }
    if (!ACi.empty()) {
        double level = 0;
        // The negated test also refuses NaN, which fails every comparison; 0.95 passes, while 0
        // and 1 are refused.
        if (!yac::ParseFloatAnySep(ACi, level) || !(level > 0 && level < 1)) {
            throw ECli("--ci " + ACi + ": " +
                       Bilingual("poziom musi być liczbą większą od 0 i mniejszą od 1 (np. 0.95)",
                                 "the level must be a number above 0 and below 1 (e.g. 0.95)", ALang));
        }
        options.FRanges = true;
        options.FBoot.FLevel = level;
    }
    return options;
}

// Uses the same case-insensitive lookup as --filter; the result is nullptr only for an empty ABy,
// otherwise the variable, or ECli.
const kj::TKJVarCAT* SegmentVariable(const kj::TKJVars& AVars, const std::string& ABy, std::uint8_t ALang) {
    if (ABy.empty()) {
        return nullptr;
    }
    const int v = VariableIndex(AVars, ABy);
    if (v < 0) {
        throw ECli("--by " + ABy + ": " + Bilingual("nieznana zmienna", "unknown variable", ALang));
    }
    const kj::TKJVarCAT* var = AVars.AtCAT(v);
    if (var == nullptr) {
        throw ECli("--by " + ABy + ": " +
                   Bilingual("zmienna nie jest kategorialna", "the variable is not categorical", ALang));
    }
    return var;
}

std::pair<int, int> CompareScenarios(const std::string& ACompare, int AScenarioCount, std::uint8_t ALang) {
    if (ACompare.empty()) {
        return {-1, -1};
    }
    int compareK = -1;
    int compareL = -1;
    // Splits at the first comma; without a comma the option is refused before either number is
    // parsed.
    const auto comma = ACompare.find(',');
    const bool ok = comma != std::string::npos &&
                    yac::ParseInt32(std::string_view(ACompare).substr(0, comma), compareK) &&
                    yac::ParseInt32(std::string_view(ACompare).substr(comma + 1), compareL);
    if (!ok) {
        throw ECli("--compare " + ACompare + ": " +
                   Bilingual("oczekiwano K,L (numery scenariuszy)", "expected K,L (scenario numbers)", ALang));
    }
    const int count = AScenarioCount;
    // Both numbers must lie in [0, AScenarioCount), and K may equal L. Example: with count 3,
    // "2,0" gives {2, 0} and "1,3" is refused.
    if (compareK < 0 || compareK >= count || compareL < 0 || compareL >= count) {
        throw ECli("--compare " + ACompare + ": " +
                   Bilingual("scenariusze mają numery 0-" + std::to_string(count - 1) + " (0: aktualny rynek)",
                             "the scenarios are numbered 0-" + std::to_string(count - 1) + " (0: current market)",
                             ALang));
    }
    return {compareK, compareL};
}

} // namespace cli
