#include <immintrin.h>
#include <sleef.h>

#include "model/engine/rules/KJRuleLogit.h"

// SLEEF's exponential eight at a time (Sleef_expd8_u10avx512f, within 1.0 ULP); this file alone is compiled
// for AVX-512, and runs only where the processor has it.
namespace kj::sim {

void LogitExpAvx512(double* AValues, int AN) {
    int i = 0;
    for (; i + 8 <= AN; i += 8) {
        _mm512_storeu_pd(AValues + i, Sleef_expd8_u10avx512f(_mm512_loadu_pd(AValues + i)));
    }
    if (i < AN) {
        alignas(64) double tail[8] = {};
        for (int t = 0; t < AN - i; ++t) {
            tail[t] = AValues[i + t];
        }
        _mm512_store_pd(tail, Sleef_expd8_u10avx512f(_mm512_load_pd(tail)));
        for (int t = 0; t < AN - i; ++t) {
            AValues[i + t] = tail[t];
        }
    }
}

} // namespace kj::sim
