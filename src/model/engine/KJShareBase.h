#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace kj {

// What the shares (and every figure divided like them: group shares, flexibility, the switching
// table, the user report's share fields) are proportions of.
//   Filtered  the weighted count of the records passing the filter (TKJVars::FRecCountWF): the shares
//             of a filtered or weighted market add up to 1. The default.
//   Sample    the whole sample's record count, unweighted and unfiltered (TKJVars::FRecCountF): a
//             filtered share is the part of the whole sample that passes the filter and prefers the
//             offer, as the figures were first defined.
// Without a filter and with weights averaging 1 both give the same numbers.
enum class TKJShareBase : std::uint8_t { Filtered, Sample };

// The share rule: how a record's weight is shared among the offers.
//   FirstChoice  the offers whose total utility is highest, ties within the tolerance, share it equally.
//   Logit        share of preference: offer j takes exp(scale * U_j) / sum over the active offers k of
//                exp(scale * U_k).
//   Rfc          randomized first choice: the share of draws in which the offer is the first choice
//                once every level and every offer have a random error added (TKJRfcParams).
enum class TKJShareRuleKind : std::uint8_t { FirstChoice, Logit, Rfc };

// "first-choice", "logit" or "rfc": the settings file's and the command line's word for AKind.
constexpr std::string_view ShareRuleName(TKJShareRuleKind AKind) {
    switch (AKind) {
    case TKJShareRuleKind::Logit:
        return "logit";
    case TKJShareRuleKind::Rfc:
        return "rfc";
    case TKJShareRuleKind::FirstChoice:
        break;
    }
    return "first-choice";
}

// The parameters of randomized first choice: per record, FDraws draws; in each every attribute level
// takes an error FAttrError * G and every offer an error FProductError * G, G Gumbel(0, 1) drawn by
// a counter-based generator keyed by (FSeed, record, draw, level or offer).
struct TKJRfcParams {
    static constexpr int kMaxDraws = 100000; // keeps a run of the demo within a minute
    int FDraws = 100;                        // 1 .. kMaxDraws
    double FAttrError = 1;                   // finite, at least 0
    double FProductError = 1;                // finite, at least 0
    std::uint64_t FSeed = 1;

    // Whether every value is one the rule takes (a magnitude that is NaN or infinite is not).
    constexpr bool Valid() const {
        constexpr double kLargest = std::numeric_limits<double>::max();
        return FDraws >= 1 && FDraws <= kMaxDraws && FAttrError >= 0 && FAttrError <= kLargest && FProductError >= 0 &&
               FProductError <= kLargest;
    }
    constexpr bool operator==(const TKJRfcParams&) const = default;
};

// The rule named by AName (exactly one of the words of ShareRuleName); nothing for any other text.
constexpr std::optional<TKJShareRuleKind> ShareRuleFromName(std::string_view AName) {
    for (const TKJShareRuleKind kind :
         {TKJShareRuleKind::FirstChoice, TKJShareRuleKind::Logit, TKJShareRuleKind::Rfc}) {
        if (AName == ShareRuleName(kind)) {
            return kind;
        }
    }
    return std::nullopt;
}

// "filtered" or "sample": the settings file's and the command line's word for ABase.
constexpr std::string_view ShareBaseName(TKJShareBase ABase) {
    return ABase == TKJShareBase::Sample ? "sample" : "filtered";
}

// The base named by AName (exactly "filtered" or "sample"); nothing for any other text.
constexpr std::optional<TKJShareBase> ShareBaseFromName(std::string_view AName) {
    if (AName == ShareBaseName(TKJShareBase::Filtered)) {
        return TKJShareBase::Filtered;
    }
    if (AName == ShareBaseName(TKJShareBase::Sample)) {
        return TKJShareBase::Sample;
    }
    return std::nullopt;
}

} // namespace kj
