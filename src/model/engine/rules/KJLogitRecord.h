#pragma once

#include <cstddef>
#include <cstdint>

// The logit code of the fast engine: the code of every instruction set is one source,
// KJLogitRecordHwy.cpp, which Highway compiles for each target and which is chosen at run time with the
// code of the simulation passes. The shares and every sum are formed with the operations of
// LogitSharesInPlace and AddLogitRecord in the same order per offer (the sum of the exponentials offer
// after offer), so every target gives their bits with its exponential. The same source holds the vector
// code the rules that keep every record's shares share: the store of the share rows past the cache, and
// the level errors of a draw of randomized first choice.
namespace kj::sim {

// Pads a number of offers to whole vectors of the widest instruction set (the record code uses at most
// eight lanes).
inline int LogitPadded(int AK) {
    return (AK + 7) / 8 * 8;
}

// The per-offer sums one record adds to (each LogitPadded(k) long; the padding takes what the padding
// lanes give and is never read): see TKJLogitSums.
struct TKJLogitRowSums {
    double* FPref;
    double* FMean1;
    double* FMean2;
    double* FMean3;
    double* FBase2;
    double* FBase3;
};

// The logit code of one target: e^x in place (SLEEF's exponential of the target), the shares of a block's
// records (the bits of LogitSharesInPlace with FExp), and the terms of a block's records and the source of
// business of a record, offers side by side, in a run without reach (the bits of AddLogitRecord).
struct TKJLogitKernels {
    // e^x of AN values in place.
    using TExp = void (*)(double* AValues, int AN);
    // The logit shares of the ACount records of a block side by side: their utilities AUtil offers across
    // rows (record i of offer j at j * kBlock + i, readable up to ACount rounded up to eight), with AS (the
    // same layout) to work in, to row i of ARows (AStride apart, a multiple of four; the offers past
    // AK 0) and, unless ARows2 is nullptr, to row i of ARows2 (AStride2 apart; only the AK offers are
    // written). The rows of the records past ACount up to a multiple of four are written too. Every
    // record's shares have the bits of LogitSharesInPlace with FExp.
    using TBlockShares = void (*)(const double* AUtil, int AK, int ACount, double AScale, double* AS, double* ARows,
                                  int AStride, double* ARows2, int AStride2);
    // The terms of the AN records of a block ARecs[0 .. AN - 1] into ASums, for a run whose offers are all
    // on the market (no reach): record ARecs[q] with weight AW[q], utilities and shares in rows ARecs[q] of
    // AU and AS (AStride = LogitPadded(AK) apart), added record after record to each sum as
    // AddLogitRecord adds them; row q of AWS (AStride apart) takes AW[q] times its shares, and ACount[j]
    // (AStride long) 1 for each record whose weight at offer j is not 0, as TKJSOBAdder counts it.
    using TAddBlockTerms = void (*)(const double* AU, const double* AS, int AStride, const int* ARecs, const double* AW,
                                    int AN, int AK, const TKJLogitRowSums& ASums, double* AWS, double* ACount);
    // The source of business of AN records, record after record, as TKJSOBAdder adds it (adding 0 leaves a
    // sum as it is): record q's weights at the active offers, row q of AWS (AStride = LogitPadded(AK) apart),
    // to each of its rows ARows[q * ARowsPerRecord + t] that is not nullptr (the slots of the record's
    // values). (The base and the count are FBase2 and ACount of FAddBlockTerms.)
    using TAddSOBRows = void (*)(const double* AWS, int AStride, int AN, int AK, double* const* ARows,
                                 int ARowsPerRecord);
    // AN doubles from ASrc to ADst, stored past the cache (a simulation's share rows, written once and read
    // long after), and the stores finished before it returns.
    using TStreamDoubles = void (*)(const double* ASrc, std::size_t AN, double* ADst);
    // The level errors of each offer in a draw of randomized first choice, offers side by side: ASums[j] is
    // the sum from 0, term after term, of AE[ALo[i]] * AP[i] + AQ[i] * AE[AHi[i]] with i = t * AKp + j for
    // t = 0 .. ATerms - 1 (AKp = LogitPadded(k); an offer with fewer terms is padded with terms whose
    // weights are 0, which add a signed zero and leave its sum as it is).
    using TLevelErrorSums = void (*)(const double* AE, const std::int64_t* ALo, const std::int64_t* AHi,
                                     const double* AP, const double* AQ, int ATerms, int AKp, double* ASums);
    std::int64_t FTarget; // the Highway target of the code
    TExp FExp;
    TBlockShares FBlockShares;
    TAddBlockTerms FAddBlockTerms;
    TAddSOBRows FAddSOBRows;
    TStreamDoubles FStreamDoubles;
    TLevelErrorSums FLevelErrorSums;
};

// The code of Highway target ATarget (nullptr when it is not built or this processor does not run it).
const TKJLogitKernels* LogitKernelsOfTarget(std::int64_t ATarget);

} // namespace kj::sim
