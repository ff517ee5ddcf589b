#pragma once

#include "model/engine/KJSimInput.h"

// Fitting a share rule's scale to the market the analyst knows: the scale for which the simulated current
// market comes closest to the current shares entered for it.
namespace kj {

struct TKJScaleFit {
    bool FOk = false;        // false: nothing to fit (first choice, or no active offer of the market)
    double FScale = 1;       // the fitted scale (logit: the factor on the utilities; rfc: on both error magnitudes)
    double FMeanAbsDiff = 0; // mean |simulated - entered| over the market's active offers, percentage points
    int FOffers = 0;         // the active offers compared
};

// ARule with scale AScale: logit's scale, or randomized first choice's error magnitudes times AScale.
TKJShareRule WithFittedScale(TKJShareRule ARule, double AScale);

// Least squares over the active offers of AMarketInput's scenario (the current market), each offer's
// squared difference between its simulated share and its entered share (TKJConjOffer::FBaseParams[0], in
// percent) counting once: the scale (logit: its λ; randomized first choice: one factor on both error
// magnitudes, the seed and the draws kept) is searched on a logarithmic grid from 1e-3 to 1e3 and then refined
// by golden-section search around the best point of the grid. AMarketInput.FRule names the rule; its
// scale is what is searched. Deterministic: the same input gives the same fit.
TKJScaleFit FitScale(const TKJSimInput& AMarketInput);

// The mean absolute difference in percentage points of AMarketInput's scenario simulated under its rule
// as given (its FOffers: the active offers compared).
TKJScaleFit MarketFit(const TKJSimInput& AMarketInput);

} // namespace kj
