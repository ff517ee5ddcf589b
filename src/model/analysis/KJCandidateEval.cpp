#include "model/analysis/KJCandidateEval.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimLiteralWalk.h"
#include "model/engine/KJSimRun.h"
#include "model/engine/rules/KJRuleLogit.h"

namespace kj::sim {

namespace {

constexpr std::size_t kExpChunk = 256;

// The utilities of every active offer of record i with the evaluated one's AU in its place.
void AllUtilities(const TKJCandidateData& AData, double AU, std::size_t AI, std::vector<double>& AUtil) {
    const double* others = AData.Others(AI);
    const auto pos = static_cast<std::size_t>(AData.FPos);
    AUtil.resize(static_cast<std::size_t>(AData.FActive));
    for (std::size_t j = 0, m = 0; j < AUtil.size(); ++j) {
        AUtil[j] = j == pos ? AU : others[m++];
    }
}

// First choice. Per record the competitors' highest utility M: a candidate utility above M by more than
// twice the tolerance (and a margin of rounding) makes the offer the only first choice, one below M by
// more than three tolerances leaves it none (the scan's running maximum ends within a tolerance of M);
// between them, and where a remainder may come back to the offer, the record's full scan decides.
class TFirstChoice final : public TKJCandidateRule {
public:
    explicit TFirstChoice(const TKJCandidateData& AData) : FData(AData) {
        const std::size_t n = AData.Count();
        FWin.resize(n);
        FLose.resize(n);
        const double e = std::max(AData.FEpsilon, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            double top = kKJMissingValue;
            const double* others = AData.Others(i);
            for (int m = 0; m + 1 < AData.FActive; ++m) {
                top = std::max(top, others[m]);
            }
            const double margin = 1e-9 * (1 + std::fabs(top));
            FWin[i] = top + 2 * e + 2 * margin;
            // Where a new brand's remainder may reach the offer, a losing candidate is decided by the scan too.
            FLose[i] = AData.FRemainderTimes[i] > 0 ? -kKJMaxValue : top - 3 * e - 3 * margin;
        }
    }

    double BlockSum(const double* AU, std::size_t AFrom, std::size_t ATo) const override {
        // Eight running sums side by side and no branch, so that the compiler vectorises the loop; a
        // record is undecided when its utility is neither above the win bound nor below the lose bound
        // (the bounds never cross, so the two tests exclude each other).
        constexpr std::size_t kLanes = 8;
        std::array<double, kLanes> sums{};
        const double* win = FWin.data() + AFrom;
        const double* lose = FLose.data() + AFrom;
        const double* w = FData.FWeight.data() + AFrom;
        const std::size_t n = ATo - AFrom;
        thread_local std::vector<std::uint8_t> open;
        open.assign(n / kLanes + 1, 0);
        std::size_t i = 0;
        for (; i + kLanes <= n; i += kLanes) {
            std::array<double, kLanes> undecided{};
            for (std::size_t q = 0; q < kLanes; ++q) {
                const double u = AU[i + q];
                const double wins = u > win[i + q] ? 1.0 : 0.0;
                const double loses = u < lose[i + q] ? 1.0 : 0.0;
                sums[q] += wins * w[i + q];
                undecided[q] = 1.0 - wins - loses;
            }
            double any = 0;
            for (const double d : undecided) {
                any += d;
            }
            open[i / kLanes] = any != 0 ? 1 : 0;
        }
        for (; i < n; ++i) {
            const bool wins = AU[i] > win[i];
            sums[0] += wins ? w[i] : 0.0;
            open[n / kLanes] |= (!wins && !(AU[i] < lose[i])) ? 1 : 0;
        }
        double sum = ((sums[0] + sums[1]) + (sums[2] + sums[3])) + ((sums[4] + sums[5]) + (sums[6] + sums[7]));
        sum *= FData.FOwnReach;
        // The undecided records, by the rule's own scan.
        for (std::size_t c = 0; c < open.size(); ++c) {
            if (open[c] == 0) {
                continue;
            }
            for (std::size_t r = c * kLanes; r < std::min(n, (c + 1) * kLanes); ++r) {
                if (!(AU[r] > win[r]) && !(AU[r] < lose[r])) {
                    sum += RecordSum(AU[r], AFrom + r);
                }
            }
        }
        return sum;
    }

    double RecordSum(double AU, std::size_t AI) const override {
        thread_local std::vector<double> util;
        thread_local std::vector<std::uint8_t> flags;
        thread_local std::vector<int> index;
        AllUtilities(FData, AU, AI, util);
        const int k = FData.FActive;
        flags.assign(static_cast<std::size_t>(k), 0);
        index.resize(static_cast<std::size_t>(k));
        for (int j = 0; j < k; ++j) {
            index[static_cast<std::size_t>(j)] = j;
        }
        TKJUtilMax mx;
        const int c = FirstAndSecond(util.data(), 1, k, FData.FEpsilon, mx, flags.data(), index);
        const double w = FData.FWeight[AI];
        const auto pos = static_cast<std::size_t>(FData.FPos);
        if (flags[pos] == 1) {
            return w / c * FData.FOwnReach;
        }
        double sum = 0;
        const int times = FData.FRemainderTimes[AI];
        for (std::size_t j = 0, m = 0; times > 0 && j < flags.size(); ++j) {
            if (j == pos) {
                continue;
            }
            const double q = FData.FOthersReach[m++];
            if (flags[j] == 1 && q < 1) {
                sum += w / c * (1 - q) * times;
            }
        }
        return sum;
    }

private:
    const TKJCandidateData& FData;
    std::vector<double> FWin;
    std::vector<double> FLose;
};

// Logit: per record the competitors' largest scaled utility X and the sum S of their exp(x - X); the
// offer's share is e / (e + S) with e = exp(scale * U - X), taken as 1 / (1 + S exp(X - scale * U)) above X
// so that nothing overflows. Records where a remainder may reach the offer go through the full rule.
class TLogit final : public TKJCandidateRule {
public:
    explicit TLogit(const TKJCandidateData& AData) : FData(AData) {
        const std::size_t n = AData.Count();
        FMax.resize(n);
        FSum.resize(n);
        std::vector<double> x;
        for (std::size_t i = 0; i < n; ++i) {
            const double* others = AData.Others(i);
            const auto k = static_cast<std::size_t>(AData.FActive - 1);
            if (k == 0) {
                FMax[i] = 0;
                FSum[i] = 0;
                continue;
            }
            x.assign(others, others + k);
            double mx = AData.FScale * x[0];
            for (double& v : x) {
                v *= AData.FScale;
                mx = std::max(mx, v);
            }
            for (double& v : x) {
                v -= mx;
            }
            LogitExp(x.data(), static_cast<int>(k));
            double s = 0;
            for (const double v : x) {
                s += v;
            }
            FMax[i] = mx;
            FSum[i] = s;
        }
    }

    double BlockSum(const double* AU, std::size_t AFrom, std::size_t ATo) const override {
        double sum = 0;
        std::array<double, kExpChunk> t{};
        for (std::size_t from = AFrom; from < ATo; from += kExpChunk) {
            const std::size_t n = std::min(kExpChunk, ATo - from);
            const double* u = AU + (from - AFrom);
            for (std::size_t i = 0; i < n; ++i) {
                t[i] = -std::fabs(FData.FScale * u[i] - FMax[from + i]);
            }
            LogitExp(t.data(), static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                const std::size_t r = from + i;
                if (FData.FRemainderTimes[r] > 0) {
                    sum += RecordSum(u[i], r);
                    continue;
                }
                const double s =
                    FData.FScale * u[i] - FMax[r] <= 0 ? t[i] / (t[i] + FSum[r]) : 1 / (1 + FSum[r] * t[i]);
                sum += FData.FWeight[r] * s * FData.FOwnReach;
            }
        }
        return sum;
    }

    double RecordSum(double AU, std::size_t AI) const override {
        thread_local std::vector<double> util;
        thread_local std::vector<double> share;
        thread_local std::vector<std::uint8_t> flags;
        thread_local std::vector<int> index;
        AllUtilities(FData, AU, AI, util);
        const int k = FData.FActive;
        share.resize(util.size());
        for (std::size_t j = 0; j < util.size(); ++j) {
            share[j] = FData.FScale * util[j];
        }
        LogitSharesInPlace(share.data(), k, LogitExp);
        flags.assign(static_cast<std::size_t>(k), 0);
        index.resize(static_cast<std::size_t>(k));
        for (int j = 0; j < k; ++j) {
            index[static_cast<std::size_t>(j)] = j;
        }
        TKJUtilMax mx;
        FirstAndSecond(util.data(), 1, k, FData.FEpsilon, mx, flags.data(), index);
        const double w = FData.FWeight[AI];
        const auto pos = static_cast<std::size_t>(FData.FPos);
        double sum = w * share[pos] * FData.FOwnReach;
        const int times = FData.FRemainderTimes[AI];
        if (flags[pos] == 1 || times == 0) {
            return sum;
        }
        for (std::size_t j = 0, m = 0; j < util.size(); ++j) {
            if (j == pos) {
                continue;
            }
            const double q = FData.FOthersReach[m++];
            if (q < 1) {
                sum += w * share[j] * (1 - q) * times;
            }
        }
        return sum;
    }

private:
    const TKJCandidateData& FData;
    std::vector<double> FMax;
    std::vector<double> FSum;
};

} // namespace

TKJCandidateData PrepareCandidateData(const TKJSimInput& AInput, int AOffer) {
    TKJCandidateData data;
    TKJSimResult scratch;
    const TKJShareRun run(AInput, scratch);
    const auto& activeIdx = run.FActiveIdx;
    const auto posIt = std::find(activeIdx.begin(), activeIdx.end(), AOffer);
    if (posIt == activeIdx.end()) {
        return data;
    }
    data.FActive = run.ActiveCount();
    data.FPos = static_cast<int>(posIt - activeIdx.begin());
    data.FEpsilon = AInput.FRule.FCalcEpsilon;
    data.FScale = AInput.FRule.FScale;
    data.FBase = AInput.FSample.BaseCount(AInput.FShareBase);
    const auto pos = static_cast<std::size_t>(data.FPos);
    data.FOwnReach = run.FScaled[pos] != 0 ? run.Reach(data.FPos) : 1.0;
    bool remainders = false;
    for (int j = 0; j < data.FActive; ++j) {
        if (j == data.FPos) {
            continue;
        }
        const double q = run.FScaled[static_cast<std::size_t>(j)] != 0 ? run.Reach(j) : 1.0;
        data.FOthersReach.push_back(q);
        remainders = remainders || (q < 1 && run.FMarketFlags);
    }
    // A brand new to the market never receives a remainder (no first choice of the market has its brand).
    remainders = remainders && run.FScaled[pos] == 0;
    const TKJSampleView& sample = AInput.FSample;
    const int attrs = AInput.FScenario->Conj().Count();
    const int ownBrand = run.FBrand[pos];
    for (int r = 0; r < std::max(sample.RecCount(), 0); ++r) {
        if (!sample.Passes(r)) {
            continue;
        }
        data.FRecords.push_back(r);
        data.FWeight.push_back(sample.Weight(r));
        for (int j = 0; j < data.FActive; ++j) {
            if (j == data.FPos) {
                continue;
            }
            double u = 0;
            for (int a = 0; a < attrs; ++a) {
                const double t = run.FActive[static_cast<std::size_t>(j)]->GetRecAttrUtil(r, a);
                if (t > kKJMissingValue) {
                    u += t;
                }
            }
            data.FOthers.push_back(u);
        }
        int times = 0;
        if (remainders) {
            const std::uint8_t* row =
                run.FMarketChoices.FFlags +
                static_cast<std::size_t>(r) * static_cast<std::size_t>(run.FMarketChoices.FStride);
            for (std::size_t l = 0; l < run.FMarketBrand.size(); ++l) {
                times += row[l] == 1 && run.FMarketBrand[l] == ownBrand ? 1 : 0;
            }
        }
        data.FRemainderTimes.push_back(times);
    }
    return data;
}

std::unique_ptr<TKJCandidateRule> MakeCandidateRule(const TKJSimInput& AInput, const TKJCandidateData& AData) {
    if (AData.FActive == 0) {
        return nullptr;
    }
    if (AInput.FRule.FKind == TKJShareRuleKind::FirstChoice) {
        return std::make_unique<TFirstChoice>(AData);
    }
    if (AInput.FRule.FKind == TKJShareRuleKind::Logit) {
        return std::make_unique<TLogit>(AData);
    }
    return nullptr;
}

} // namespace kj::sim
