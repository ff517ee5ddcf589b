#pragma once

#include <cstdint>

#include "model/KJSimPass.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KJ_SIM_X86 1
#else
#define KJ_SIM_X86 0
#endif

// The work of a simulation pass in one instruction set, one source file each: KJSimPassPortable.cpp
// (plain loops, runs everywhere) and KJSimPassAvx512.cpp. A pass chooses its code once, in the
// constructor of TKJChoicePass, and calls it for every block. Every code keeps the order and the
// operations of the per-record definition, so all give the same bits (the randomized test compares
// each with the literal algorithm).
//
// Another instruction set is one more file defining its TKJPassCode: its functions built with
// per-function target attributes (the rest of the build stays runnable on any x86-64), its FSupported
// asking the processor; then a TKJSimIsa value for it and its place in the list of KJSimPass.cpp.
namespace kj::sim {

struct TKJPassCode {
    TKJSimIsa FIsa;
    // Whether this processor runs the code (built without special instructions, so callable anywhere).
    bool (*FSupported)();
    // TKJChoicePass::Run: sums, decides and turns records AFirst .. AFirst + ACount - 1.
    void (*FRun)(TKJPassState& S, std::int64_t AFirst, int ACount);
    // AddShares.
    void (*FAddShares)(const TKJChoicePass& P, const int* ARecs, const double* AWeight, const double* AShare,
                       int ACount, TKJShareSums& Sums);
    // AddFlexGains.
    void (*FAddFlexGains)(TKJChoicePass& P, std::int64_t AFirst, const double* const* ALevels, int ALevelCount,
                          const int* ARecs, const double* AWeight, int ACount, double* AGain);
};

extern const TKJPassCode kPortablePassCode;
#if KJ_SIM_X86
extern const TKJPassCode kAvx512PassCode;
#endif

} // namespace kj::sim
