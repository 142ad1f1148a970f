#pragma once
// The difficulty the table is tuned for, checked against a standard pass:
// each target with what was measured and whether it is met.
#include <string>

#include "BalancePass.h"
#include "RingKinds.h"

namespace glowshot::balance {

struct Targets {
    // `levels` is the pass over start levels, `firstRuns` the fresh installs
    // with the continue offered (null when not played); `kinds` holds the
    // expert's rings, the stall scan's included.
    static std::string Format(const BalancePass& levels, const BalancePass* firstRuns, const RingKinds& kinds);
};

}  // namespace glowshot::balance
