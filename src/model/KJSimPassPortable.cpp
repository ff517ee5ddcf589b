#include <algorithm>
#include <cmath>
#include <vector>

#include "model/KJSimPassCode.h"

// The portable code of a simulation pass: plain loops without branches where they matter, so that the
// compiler can run them in the vectors of the build's baseline instruction set.
namespace kj::sim {

namespace {

// U[i] += term(first + i); with Store, the terms are also stored in T (0.0 for a missing utility). The
// loops have no branches, so that they run in vectors.
template <bool Store>
void AddSourceTerms(const TKJTermSource& Src, std::int64_t AFirst, int ACount, double* U, double* T) {
    switch (Src.FKind) {
    case TKJTermSource::Single: {
        const double* s = Src.FLo + AFirst;
        for (int i = 0; i < ACount; ++i) {
            const double v = s[i];
            const double t = v > kMissing ? v : 0.0;
            U[i] += t;
            if constexpr (Store) {
                T[i] = t;
            }
        }
        break;
    }
    case TKJTermSource::Interp: {
        const double* lo = Src.FLo + AFirst;
        const double* hi = Src.FHi + AFirst;
        const double p = Src.FP;
        const double q = Src.FQ;
        for (int i = 0; i < ACount; ++i) {
            const double l = lo[i];
            const double h = hi[i];
            const double t = (l > kMissing && h > kMissing) ? l * p + q * h : 0.0;
            U[i] += t;
            if constexpr (Store) {
                T[i] = t;
            }
        }
        break;
    }
    case TKJTermSource::Missing:
        if constexpr (Store) {
            std::fill(T, T + ACount, 0.0);
        }
        break;
    }
}

// Offers across rows (kBlock per row) to records across rows (AStride per row), for ACount records.
template <typename T>
void TurnRows(const T* ASrc, int AOffers, int ACount, int AStride, T* ADst) {
    for (int j = 0; j < AOffers; ++j) {
        const T* s = ASrc + static_cast<std::ptrdiff_t>(j) * kBlock;
        for (int i = 0; i < ACount; ++i) {
            ADst[static_cast<std::ptrdiff_t>(i) * AStride + j] = s[i];
        }
    }
}

void RunPortable(TKJPassState& S, std::int64_t AFirst, int ACount) {
    const TKJUtilPlan& plan = *S.FPlan;
    const int attrs = plan.AttrCount();
    const auto B = static_cast<std::ptrdiff_t>(kBlock);
    const auto K = static_cast<std::ptrdiff_t>(S.FStride);
    for (int j = 0; j < S.FOffers; ++j) {
        double* U = S.FUtil.data() + j * B;
        std::fill(U, U + ACount, 0.0);
        for (int a = 0; a < attrs; ++a) {
            if (a == S.FSplit) {
                std::copy(U, U + ACount, S.FPre.data() + j * B);
            }
            if (S.FSplit >= 0 && a > S.FSplit) {
                AddSourceTerms<true>(plan.Source(j, a), AFirst, ACount, U,
                                     S.FAfterTerms.data() + ((a - S.FSplit - 1) * K + j) * B);
            } else {
                AddSourceTerms<false>(plan.Source(j, a), AFirst, ACount, U, nullptr);
            }
        }
    }
    TKJBlockChoices choices;
    BlockChoices(S.FUtil.data(), S.FOffers, ACount, S.FEpsilon, choices, S.FFlags.data());
    std::copy(choices.FMax1, choices.FMax1 + ACount, S.FMax1.data());
    std::copy(choices.FMax2, choices.FMax2 + ACount, S.FMax2.data());
    std::copy(choices.FMax1Cnt, choices.FMax1Cnt + ACount, S.FMax1Cnt.data());
    std::copy(choices.FMax2Cnt, choices.FMax2Cnt + ACount, S.FMax2Cnt.data());
    std::copy(choices.FMoved, choices.FMoved + ACount, S.FMoved.data());
    // The share sums of the portable code read the totals as summed (offers across rows).
    TurnRows(S.FFlags.data(), S.FOffers, ACount, S.FStride, S.FFlagsT.data());
    for (int i = 0; i < ACount; ++i) {
        std::uint64_t* bits = S.FFirstBits.data() + static_cast<std::ptrdiff_t>(i) * S.FWords;
        std::fill(bits, bits + S.FWords, 0);
        const std::uint8_t* f = S.FFlagsT.data() + static_cast<std::ptrdiff_t>(i) * S.FStride;
        for (int j = 0; j < S.FOffers; ++j) {
            bits[j / 64] |= static_cast<std::uint64_t>(f[j] == 1) << (j % 64);
        }
    }
    if (S.FSplit >= 0) {
        TurnRows(S.FPre.data(), S.FOffers, ACount, S.FStride, S.FPreT.data());
        for (int k = 0; k < S.FAfter; ++k) {
            TurnRows(S.FAfterTerms.data() + k * K * B, S.FOffers, ACount, S.FStride, S.FAfterT.data() + k * K * B);
        }
    }
}

void AddSharesPortable(const TKJChoicePass& P, const int* ARecs, const double* AWeight, const double* AShare,
                       int ACount, TKJShareSums& Sums) {
    const int k = P.Offers();
    double* mean1 = Sums.FMean1.data();
    double* mean2 = Sums.FMean2.data();
    double* mean3 = Sums.FMean3.data();
    double* base2 = Sums.FBase2.data();
    double* base3 = Sums.FBase3.data();
    double* pref = Sums.FPref.data();
    const double* reach = Sums.FReach.data();
    const double* util = P.State().FUtil.data();
    for (int n = 0; n < ACount; ++n) {
        const double* u = util + ARecs[n]; // offer j at u[j * kBlock]
        const std::uint8_t* f = P.Flags(ARecs[n]);
        const double w = AWeight[n];
        const double share = AShare[n];
        // Without branches, so that the loop runs across offers in vectors: adding +0.0 leaves a sum as
        // it is (the sums start at +0.0 and so are never -0.0).
        for (int j = 0; j < k; ++j) {
            const bool first = f[j] == 1;
            const double x = u[static_cast<std::ptrdiff_t>(j) * kBlock];
            const double gain = Sums.FScaled[static_cast<std::size_t>(j)] != 0 ? share * reach[j] : share;
            mean1[j] += x;
            mean2[j] += first ? x : 0.0;
            base2[j] += first ? w : 0.0;
            pref[j] += first ? gain : 0.0;
            mean3[j] += first ? 0.0 : x;
            base3[j] += first ? 0.0 : w;
        }
    }
}

// What an offer with total utility U gains in a record, against the record's unchanged choices.
template <bool ZeroEpsilon>
double FlexGain(double U, double AEpsilon, double m1, double m2, bool first, bool secondOK, double w, double tieFirst,
                double tieJoin, double tieSecond) {
    if (std::fabs(U - m1) <= Tolerance<ZeroEpsilon>(U, m1, AEpsilon)) {
        return first ? tieFirst : tieJoin;
    }
    if (!(U < m1)) {
        return w;
    }
    if (first && secondOK) {
        if (std::fabs(U - m2) <= Tolerance<ZeroEpsilon>(U, m2, AEpsilon)) {
            return tieSecond;
        }
        if (!(U < m2)) {
            return w;
        }
    }
    return 0.0;
}

template <bool ZeroEpsilon>
void AddFlexGainsPortable(const TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                          const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    const int k = P.Offers();
    const int stride = FlexGainStride(ALevelCount);
    const double eps = P.Epsilon();
    std::vector<double> level(static_cast<std::size_t>(ALevelCount));
    for (int n = 0; n < ACount; ++n) {
        const int i = ARecs[n];
        const double w = AWeight[n];
        const int c1 = P.Max1Cnt(i);
        const int c2 = P.Max2Cnt(i);
        const double m1 = P.Max1(i);
        const double m2 = P.Max2(i);
        const double tieFirst = w / c1;
        const double tieJoin = w / (c1 + 1);
        const double tieSecond = w / (c2 + 1);
        const bool secondOK = c1 == 1 && c2 > 0;
        for (int l = 0; l < ALevelCount; ++l) {
            const double d = ALevels[l][AFirst + i];
            level[static_cast<std::size_t>(l)] = d > kMissing ? d : 0.0;
        }
        const double* pre = P.Pre(i);
        const std::uint8_t* f = P.Flags(i);
        for (int j = 0; j < k; ++j) {
            const bool first = f[j] == 1;
            for (int l = 0; l < ALevelCount; ++l) {
                double U = pre[j] + level[static_cast<std::size_t>(l)];
                for (int a = 0; a < P.AfterCount(); ++a) {
                    U += P.After(a, i)[j];
                }
                AGain[static_cast<std::ptrdiff_t>(j) * stride + l] +=
                    FlexGain<ZeroEpsilon>(U, eps, m1, m2, first, secondOK, w, tieFirst, tieJoin, tieSecond);
            }
        }
    }
}

// The sweep under the pass's tolerance rule (a tolerance of 0 is the relative rule).
void AddFlexGainsPortable(TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                          const int* ARecs, const double* AWeight, int ACount, double* AGain) {
    if (P.Epsilon() == 0) {
        AddFlexGainsPortable<true>(P, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    } else {
        AddFlexGainsPortable<false>(P, AFirst, ALevels, ALevelCount, ARecs, AWeight, ACount, AGain);
    }
}

bool PortableSupported() {
    return true;
}

} // namespace

constinit const TKJPassCode kPortablePassCode = {TKJSimIsa::Portable, &PortableSupported, &RunPortable,
                                                 &AddSharesPortable, &AddFlexGainsPortable};

} // namespace kj::sim
