#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/analysis/KJBootstrap.h"

namespace kj {
class TKJConj;
class TKJProject;
class TKJVarCAT;
class TKJVars;
} // namespace kj

// The options of `quantello simulate` that name parts of the project: each is checked against the
// project before anything is simulated and refused with ECli, a one-line message in ALang (1 Polish,
// 2 English) that quotes the option as typed.
namespace cli {

// --weight INDEX|none: chooses the weight (empty: the first, as the viewer does).
void ApplyWeight(kj::TKJProject& AProject, const std::string& AWeight, std::uint8_t ALang);
// --filter VARID=CODE[,CODE...], repeatable: keeps only those codes of each named categorical variable.
void ApplyFilter(kj::TKJProject& AProject, const std::vector<std::string>& AFilters, std::uint8_t ALang);
// --flex ATTRID: the attribute's index (never the brand); -1 when AFlex is empty.
int FlexAttribute(const kj::TKJConj& AConj, const std::string& AFlex, std::uint8_t ALang);
// --compare K,L: the two scenario numbers, each below AScenarioCount; {-1, -1} when ACompare is empty.
std::pair<int, int> CompareScenarios(const std::string& ACompare, int AScenarioCount, std::uint8_t ALang);

// --ci LEVEL, --replicates N, --seed N: the bootstrap's options (ACi empty: no ranges, but the seed is
// still checked). --replicates without --ci is refused.
struct TRangeOptions {
    bool FRanges = false;
    kj::TKJBootOptions FBoot;
};
// --seed N: a whole number from 0 to 2^64 - 1, taken exactly; nullopt when ASeed is empty.
std::optional<std::uint64_t> SeedOption(const std::string& ASeed, std::uint8_t ALang);
TRangeOptions RangeOptions(const std::string& ACi, const std::string& AReplicates, const std::string& ASeed,
                           std::uint8_t ALang);
// --by VARID: the categorical variable; nullptr when ABy is empty.
const kj::TKJVarCAT* SegmentVariable(const kj::TKJVars& AVars, const std::string& ABy, std::uint8_t ALang);

} // namespace cli
