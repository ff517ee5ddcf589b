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
// The errors come from Philox4x64-10 (Random123) keyed by (seed, record, draw, level or offer), sixteen of
// 16 bits per call (RfcGumbel16): they do not depend on the threads, the record order or the chunks, and
// the same seed gives the same numbers in the window and on the command line. Levels are numbered over all attributes
// in order (RfcLevelBase), offers by their index in the scenario, so an offer taken off the market leaves the others'
// errors alone.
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
// The further uniform of an error in an outermost cell comes from stream kRfcTailStreams + its stream.
inline constexpr std::uint64_t kRfcTailStreams = 2;
// The errors one generator call gives: sixteen 16-bit cells from the four 64-bit words.
inline constexpr int kRfcBlockErrors = 16;
inline constexpr int kRfcCells = 65536;

// Gumbel(0, 1) errors 16 * ABlock .. 16 * ABlock + 15 of stream AStream in draw ADraw of record ARec. The
// four words of Philox4x64-10 at counter (ARec, ADraw, ABlock, AStream) under key (ASeed, 0) give sixteen
// 16-bit cells c (bits 16f .. 16f + 15 of word w make error 4w + f); the error is the Gumbel quantile of
// the cell's middle, RfcCellError(c), except in the two outermost cells (c = 0 and c = 65535, together 1
// in 32768), where it is the exact quantile of a uniform drawn inside the cell (RfcTailError). Always
// finite.
void RfcGumbel16(std::uint64_t ASeed, std::uint64_t ARec, std::uint64_t ADraw, std::uint64_t ABlock,
                 std::uint64_t AStream, double* AOut);

// -log(-log((ACell + 1/2) / 65536)): the error of an inner cell.
double RfcCellError(int ACell);

// The error number AIndex of stream AStream whose cell ACell is an outermost one (0 or 65535): with v
// strictly inside (0, 1) from word 0 of Philox4x64-10 at counter (ARec, ADraw, AIndex, kRfcTailStreams +
// AStream) (Random123's u01fixedpt), the quantile -log(-log(u)) of u = (ACell + v) / 65536, the upper
// cell through 1 - u = (1 - v) / 65536 so that u never rounds to 1.
double RfcTailError(std::uint64_t ASeed, std::uint64_t ARec, std::uint64_t ADraw, std::uint64_t AIndex,
                    std::uint64_t AStream, int ACell);

// The draws a record takes: AParams.FDraws, or 1 when both magnitudes are 0.
int RfcDraws(const TKJRfcParams& AParams);

// Per attribute of AConj the number of its level 0 among the levels of all attributes; the last entry
// is the number of all levels.
std::vector<int> RfcLevelBase(const TKJConj& AConj);

// The flexibility sweep under rfc, record after record: offer j at level l of the swept attribute
// against the unchanged other offers, in the same draws (the swept level brings its own error).
void RfcFlexPass(TKJFlexRun& ARun);

} // namespace kj::sim
