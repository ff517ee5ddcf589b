/*
 * Fits the share rule's scale to the current market: each trial scale runs one simulation of the
 * scenario, and every active offer's simulated share, in percent, is compared with its entered
 * share FBaseParams[0]. Evaluate does a single trial with the current market and share rows
 * cleared. FitScale scans a 25-point logarithmic grid, refines log10(scale) by golden-section
 * search between the best grid point's neighbours, and keeps whichever of the grid and the refined
 * point has the smaller sum of squares. MarketFit reports the fit at the rule's own scale.
 */
#include "model/analysis/KJFitScale.h"

#include <cmath>
#include <vector>

#include "model/data/KJConjScenario.h"
#include "model/engine/KJSimulate.h"

namespace kj {

namespace {

// The sum of squared differences (percentage points) and the mean absolute difference at one scale.
struct TFitPoint {
    double FScale = 1;
    double FSquares = 0;
    double FMeanAbs = 0;
    int FOffers = 0;
};

// AInput is taken by value, so the rule and market changes made here stay inside this one trial.
TFitPoint Evaluate(TKJSimInput AInput, double AScale) {
    AInput.FRule = WithFittedScale(AInput.FRule, AScale);
    // The market is the scenario itself: nothing is scaled by a new brand's reach.
    AInput.FCurrentMarket = nullptr;
    AInput.FCurrentMarketChoices = {};
    AInput.FShareRows = false; // the shares alone are read
    const TKJSimResult result = Simulate(AInput);
    TFitPoint point;
    point.FScale = AScale;
    const TKJConjScenario& market = *AInput.FScenario;
    // The loop is bounded by both the scenario's offer count and the result's offer count, so a
    // shorter result ends it early.
    for (int i = 0; i < market.Count() && static_cast<std::size_t>(i) < result.FOffers.size(); ++i) {
        const TKJConjOffer& offer = *market.Offer(i);
        if (!offer.FActive) {
            continue;
        }
        // FPref is a fraction and the entered share is in percent: a simulated 0.253 against an
        // entered 22 gives a difference of 3.3 points and a square of 10.89.
        const double diff = result.FOffers[static_cast<std::size_t>(i)].FPref * 100 - offer.FBaseParams[0];
        point.FSquares += diff * diff;
        point.FMeanAbs += std::fabs(diff);
        ++point.FOffers;
    }
    if (point.FOffers > 0) {
        point.FMeanAbs /= point.FOffers;
    }
    return point;
}

TKJScaleFit FitOf(const TFitPoint& APoint) {
    return {APoint.FOffers > 0, APoint.FScale, APoint.FMeanAbs, APoint.FOffers};
}

} // namespace

TKJShareRule WithFittedScale(TKJShareRule ARule, double AScale) {
    // The rfc magnitudes are multiplied relative to the rule passed in; Evaluate always passes the
    // input's own rule, so trial scales never compound.
    if (ARule.FKind == TKJShareRuleKind::Rfc) {
        ARule.FRfc.FAttrError *= AScale;
        ARule.FRfc.FProductError *= AScale;
    } else {
        ARule.FScale = AScale;
    }
    return ARule;
}

TKJScaleFit MarketFit(const TKJSimInput& AMarketInput) {
    // For rfc a factor of 1 leaves its error magnitudes as given; other rules are evaluated at
    // their own FScale.
    return FitOf(
        Evaluate(AMarketInput, AMarketInput.FRule.FKind == TKJShareRuleKind::Rfc ? 1 : AMarketInput.FRule.FScale));
}

TKJScaleFit FitScale(const TKJSimInput& AMarketInput) {
    // First choice has no scale to fit, and FOk stays false.
    if (AMarketInput.FScenario == nullptr || AMarketInput.FRule.FKind == TKJShareRuleKind::FirstChoice) {
        return {};
    }
    // A grid of 25 points, four to a decade, over log10(scale) from -3 to 3.
    constexpr int kGrid = 25;
    constexpr double kLow = -3;
    constexpr double kStep = 0.25;
    std::vector<TFitPoint> grid;
    for (int g = 0; g < kGrid; ++g) {
        grid.push_back(Evaluate(AMarketInput, std::pow(10.0, kLow + kStep * g)));
    }
    // The absence of compared offers is judged from the first grid point alone.
    if (grid.front().FOffers == 0) {
        return {};
    }
    int best = 0;
    for (int g = 1; g < kGrid; ++g) {
        if (grid[static_cast<std::size_t>(g)].FSquares < grid[static_cast<std::size_t>(best)].FSquares) {
            best = g;
        }
    }
    // Golden-section search of log10(scale) between the best point's neighbours.
    double a = kLow + kStep * std::max(best - 1, 0);
    double b = kLow + kStep * std::min(best + 1, kGrid - 1);
    // With ratio about 0.618, c and d sit at 0.382 and 0.618 of the bracket, and each step reuses
    // one of them, so it costs a single new simulation.
    const double ratio = (std::sqrt(5.0) - 1) / 2;
    double c = b - ratio * (b - a);
    double d = a + ratio * (b - a);
    TFitPoint fc = Evaluate(AMarketInput, std::pow(10.0, c));
    TFitPoint fd = Evaluate(AMarketInput, std::pow(10.0, d));
    // Each step shrinks the bracket by the ratio, so a width of 0.5 falls below 1e-6 after about
    // 28 steps, within the 40-step cap.
    for (int step = 0; step < 40 && b - a > 1e-6; ++step) {
        if (fc.FSquares <= fd.FSquares) {
            b = d;
            d = c;
            fd = fc;
            c = b - ratio * (b - a);
            fc = Evaluate(AMarketInput, std::pow(10.0, c));
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + ratio * (b - a);
            fd = Evaluate(AMarketInput, std::pow(10.0, d));
        }
    }
    TFitPoint found = fc.FSquares <= fd.FSquares ? fc : fd;
    // The refined point replaces the best grid point only if it is no worse.
    if (grid[static_cast<std::size_t>(best)].FSquares < found.FSquares) {
        found = grid[static_cast<std::size_t>(best)];
    }
    return FitOf(found);
}

} // namespace kj
