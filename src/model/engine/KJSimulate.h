#pragma once

#include "model/engine/KJSimInput.h"
#include "model/engine/KJSimResult.h"

// The simulations as functions: one input in, one result out. Each precomputes every active offer's
// utility sources once and then sums and decides blocks of records (KJSimPass.h); the results are
// bit-identical to the literal algorithm of KJSimLiteral.h, which also does the work when the model's
// utilities do not cover the records.
//
// AReuse: a result whose arrays the new one may take over (their memory, never their values), so that
// simulating the same scenario again allocates nothing.
namespace kj {

// The full simulation: shares, mean utilities, reach, group shares, source of business and the
// choices of every record passing the filter. A scenario other than the current market reads the
// current market's choices (AInput.FCurrentMarketChoices) for the remainders of new brands.
TKJSimResult Simulate(const TKJSimInput& AInput, TKJSimResult AReuse = {});

// The choices alone (FUtilMaxArr, FUtilIsMaxArr); the offers' figures stay 0.
TKJSimResult SimulateChoices(const TKJSimInput& AInput, TKJSimResult AReuse = {});

// Flexibility of attribute AAttrIdx (not the brand attribute): FPrefArr[offer][level], and the choices
// of the unchanged scenario; the offers' figures stay 0. An attribute the model lacks gives empty rows.
TKJSimResult SimulateFlex(const TKJSimInput& AInput, int AAttrIdx, TKJSimResult AReuse = {});

} // namespace kj
