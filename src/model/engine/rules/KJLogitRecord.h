#pragma once

#include <algorithm>
#include <limits>

// One record under logit, its offers side by side: included by the files of each instruction set, whose
// compiler settings give the loops their vector width. The shares and every sum are formed with the
// operations of LogitSharesInPlace and AddLogitRecord in the same order per offer (the sum of the
// exponentials offer after offer), so they give the same bits.
namespace kj::sim {

// Pads a number of offers to whole vectors of the widest instruction set.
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

// The loops below take the instruction set's vectors from V: V::N lanes of type V::T, with Load, Store
// (unaligned), Set1, Add, Sub, Mul, Div, Max (of two vectors, lane by lane), NonZero (1 in the lanes
// that are not 0, else 0), Exp (the instruction set's exponential) and MaxOf (the largest lane).
// LogitPadded(k) is a multiple of V::N.

// The logit shares of a record with utilities AU[0 .. AK - 1] (readable up to LogitPadded(AK)) into
// AS[0 .. AK - 1] (AS is LogitPadded(AK) long; its padding takes what the padding gives).
template <typename V>
inline void LogitShares(const double* AU, int AK, double AScale, double* AS) {
    const int kp = LogitPadded(AK);
    const int whole = AK / V::N * V::N;
    const typename V::T scale = V::Set1(AScale);
    typename V::T top = V::Set1(-std::numeric_limits<double>::infinity());
    int j = 0;
    for (; j < whole; j += V::N) {
        const typename V::T x = V::Mul(scale, V::Load(AU + j));
        V::Store(AS + j, x);
        top = V::Max(top, x);
    }
    for (; j < kp; j += V::N) {
        V::Store(AS + j, V::Mul(scale, V::Load(AU + j)));
    }
    double m = V::MaxOf(top);
    for (j = whole; j < AK; ++j) {
        m = AS[j] > m ? AS[j] : m;
    }
    const typename V::T mv = V::Set1(m);
    for (j = 0; j < kp; j += V::N) {
        V::Store(AS + j, V::Exp(V::Sub(V::Load(AS + j), mv)));
    }
    double sum = 0;
    for (j = 0; j < AK; ++j) {
        sum += AS[j];
    }
    const typename V::T sv = V::Set1(sum);
    for (j = 0; j < kp; j += V::N) {
        V::Store(AS + j, V::Div(V::Load(AS + j), sv));
    }
}

// The terms of a record with weight AW, utilities AU and shares AS (both readable up to LogitPadded(AK))
// into ASums, for a run whose offers are all on the market (no reach); AWS[j] = AW * AS[j].
template <typename V>
inline void AddShareTerms(const double* AU, int AK, double AW, const double* AS, double* AWS,
                          const TKJLogitRowSums& ASums) {
    const int kp = LogitPadded(AK);
    const typename V::T w = V::Set1(AW);
    const auto add = [](double* ASum, typename V::T ATerm) { V::Store(ASum, V::Add(V::Load(ASum), ATerm)); };
    for (int j = 0; j < kp; j += V::N) {
        const typename V::T U = V::Load(AU + j);
        const typename V::T ws = V::Mul(w, V::Load(AS + j));
        const typename V::T rest = V::Sub(w, ws);
        V::Store(AWS + j, ws);
        add(ASums.FMean1 + j, U);
        add(ASums.FMean2 + j, V::Mul(ws, U));
        add(ASums.FBase2 + j, ws);
        add(ASums.FMean3 + j, V::Mul(rest, U));
        add(ASums.FBase3 + j, rest);
        add(ASums.FPref + j, ws);
    }
}

// The source of business of a record with weights AWS (LogitPadded(k) long) at the active offers, as
// TKJSOBAdder adds it (adding 0 leaves a sum as it is): to ABase[j] the weight, to ACount[j] 1 where the
// weight is not 0, and the weight to each of the ARowCount rows ARows (the slots of the record's values).
template <typename V>
inline void AddSOBRow(const double* AWS, int AK, double* ABase, double* ACount, double* const* ARows, int ARowCount) {
    const int kp = LogitPadded(AK);
    for (int j = 0; j < kp; j += V::N) {
        const typename V::T ws = V::Load(AWS + j);
        V::Store(ABase + j, V::Add(V::Load(ABase + j), ws));
        V::Store(ACount + j, V::Add(V::Load(ACount + j), V::NonZero(ws)));
        for (int t = 0; t < ARowCount; ++t) {
            V::Store(ARows[t] + j, V::Add(V::Load(ARows[t] + j), ws));
        }
    }
}

// e^x of AN values in place, V::N at a time (the last ones padded with zeros).
template <typename V>
inline void LogitExpOf(double* AValues, int AN) {
    int i = 0;
    for (; i + V::N <= AN; i += V::N) {
        V::Store(AValues + i, V::Exp(V::Load(AValues + i)));
    }
    if (i < AN) {
        double tail[V::N] = {};
        std::copy(AValues + i, AValues + AN, tail);
        V::Store(tail, V::Exp(V::Load(tail)));
        std::copy(tail, tail + (AN - i), AValues + i);
    }
}

// One record, its offers side by side, with one instruction set's code: its logit shares (the bits of
// LogitSharesInPlace with LogitExp), and the terms and the source of business of a record with shares in a
// run without reach (the bits of AddLogitRecord).
struct TKJLogitKernels {
    using TExp = void (*)(double* AValues, int AN);
    using TShares = void (*)(const double* AU, int AK, double AScale, double* AS);
    using TAddShareTerms = void (*)(const double* AU, int AK, double AW, const double* AS, double* AWS,
                                    const TKJLogitRowSums& ASums);
    using TAddSOBRow = void (*)(const double* AWS, int AK, double* ABase, double* ACount, double* const* ARows,
                                int ARowCount);
    TExp FExp;
    TShares FShares;
    TAddShareTerms FAddShareTerms;
    TAddSOBRow FAddSOBRow;
};

template <typename V>
TKJLogitKernels LogitKernelsOf() {
    return {&LogitExpOf<V>, &LogitShares<V>, &AddShareTerms<V>, &AddSOBRow<V>};
}

} // namespace kj::sim
