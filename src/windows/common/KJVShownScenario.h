#pragma once

// What the conjoint window shows, as another window reads it (the market window's report preview): the
// shown scenario and the last results of it and of the current market, held by the conjoint session.

#include <functional>

namespace kj {
class TKJConjScenario;
struct TKJSimResult;
} // namespace kj

namespace kjv {

struct TKJVShownResults {
    const kj::TKJConjScenario* FScenario = nullptr;  // nullptr while no conjoint window shows one
    const kj::TKJSimResult* FResult = nullptr;       // its last result
    const kj::TKJSimResult* FMarketResult = nullptr; // the current market's last result (nullptr: none)
};

using TKJVShownScenario = std::function<TKJVShownResults()>;

} // namespace kjv
