#pragma once

#include <cstdint>
#include <vector>

#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

// The share rule "randomized first choice" (rfc): record r is asked FDraws times (TKJRfcParams). In draw
// d every attribute level gets an error E^A (one per record, draw and level, shared by every offer with
// that level, so similar offers get correlated errors; a numeric value between two levels mixes their
// errors with the weights of its utility's interpolation) and every offer an error E^P (one per record,
// draw and offer), both Gumbel(0, 1) times the attribute-error and product-error magnitudes. An offer's
// utility in the draw is U_rj + (FAttrError * (sum over its attributes of its level errors) +
// FProductError * E^P_j); the offers of highest utility in the draw, ties within the tolerance counted
// as first choice counts them, share the draw. s_rj is the fraction of the draws the offer takes. The
// errors do not depend on the record's utilities: an attribute whose utility is missing for the record
// still adds its level's error. With both magnitudes 0 every draw is the same, and one is taken.
//
// The errors come from Philox4x64-10 (Random123) keyed by (seed, record, draw, level or offer): they do not
// depend on the threads, the record order or the chunks, and the same seed gives the same numbers in the
// window and on the command line. Levels are numbered over all attributes in order (RfcLevelBase), offers
// by their index in the scenario, so an offer taken off the market leaves the others' errors alone.
//
// Every figure follows the shares exactly as under logit (see KJRuleLogit.h): the sums, the source of
// business, the new brand's remainder and the share rows. The fast engine (KJRuleRfc.cpp) takes the
// utilities from the block passes and keeps a record's utilities and its offers' level terms at hand over
// its draws, drawing only the errors and deciding the choices per draw; the literal twin
// (KJRuleRfcLiteral.cpp) asks every offer for its utilities and its levels in every draw and decides
// with the first-choice rule's own FirstAndSecond. They give the same bits.
namespace kj::sim {

struct TKJFlexRun;

TKJSimResult RfcSimulate(const TKJSimInput& AInput, TKJSimResult AReuse);
TKJSimResult RfcSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse);
TKJSimResult RfcLiteralSimulate(const TKJSimInput& AInput, TKJSimResult AReuse);
TKJSimResult RfcLiteralSimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse);

// The two streams of errors of a draw.
inline constexpr std::uint64_t kRfcLevelStream = 0; // attribute levels, numbered over all attributes
inline constexpr std::uint64_t kRfcOfferStream = 1; // offers, by their index in the scenario

// Gumbel(0, 1) errors 4 * ABlock .. 4 * ABlock + 3 of stream AStream in draw ADraw of record ARec: the four
// words of Philox4x64-10 at counter (ARec, ADraw, ABlock, AStream) under key (ASeed, 0), each made a
// uniform u strictly inside (0, 1) (Random123's u01fixedpt, open at both ends) and then -log(-log(u)).
// Always finite.
void RfcGumbel4(std::uint64_t ASeed, std::uint64_t ARec, std::uint64_t ADraw, std::uint64_t ABlock,
                std::uint64_t AStream, double* AOut);

// The draws a record takes: AParams.FDraws, or 1 when both magnitudes are 0.
int RfcDraws(const TKJRfcParams& AParams);

// Per attribute of AConj the number of its level 0 among the levels of all attributes; the last entry
// is the number of all levels.
std::vector<int> RfcLevelBase(const TKJConj& AConj);

// The flexibility sweep under rfc, record after record: offer j at level l of the swept attribute
// against the unchanged other offers, in the same draws (the swept level brings its own error).
void RfcFlexPass(TKJFlexRun& ARun);

} // namespace kj::sim
