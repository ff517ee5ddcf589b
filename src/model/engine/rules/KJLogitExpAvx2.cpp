#include <immintrin.h>
#include <sleef.h>

#include "model/engine/rules/KJRuleLogit.h"

// SLEEF's exponential four at a time (Sleef_expd4_u10avx2, within 1.0 ULP); this file alone is compiled
// for AVX2, and runs only where the processor has it.
namespace kj::sim {

void LogitExpAvx2(double* AValues, int AN) {
    int i = 0;
    for (; i + 4 <= AN; i += 4) {
        _mm256_storeu_pd(AValues + i, Sleef_expd4_u10avx2(_mm256_loadu_pd(AValues + i)));
    }
    if (i < AN) {
        alignas(32) double tail[4] = {0, 0, 0, 0};
        for (int t = 0; t < AN - i; ++t) {
            tail[t] = AValues[i + t];
        }
        _mm256_store_pd(tail, Sleef_expd4_u10avx2(_mm256_load_pd(tail)));
        for (int t = 0; t < AN - i; ++t) {
            AValues[i + t] = tail[t];
        }
    }
}

} // namespace kj::sim
