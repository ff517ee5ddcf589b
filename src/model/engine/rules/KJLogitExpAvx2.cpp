#include <immintrin.h>
#include <sleef.h>

#include "model/engine/rules/KJLogitRecord.h"
#include "model/engine/rules/KJRuleLogit.h"

// SLEEF's exponential four at a time (Sleef_expd4_u10avx2, within 1.0 ULP), and a record's logit over its
// offers four at a time (KJLogitRecord.h); this file alone is compiled for AVX2, and runs only where the
// processor has it.
namespace kj::sim {

namespace {

struct TLanes {
    using T = __m256d;
    static constexpr int N = 4;
    static T Load(const double* AP) { return _mm256_loadu_pd(AP); }
    static void Store(double* AP, T AV) { _mm256_storeu_pd(AP, AV); }
    static T Set1(double AX) { return _mm256_set1_pd(AX); }
    static T Add(T AA, T AB) { return _mm256_add_pd(AA, AB); }
    static T Sub(T AA, T AB) { return _mm256_sub_pd(AA, AB); }
    static T Mul(T AA, T AB) { return _mm256_mul_pd(AA, AB); }
    static T Div(T AA, T AB) { return _mm256_div_pd(AA, AB); }
    static T Max(T AA, T AB) { return _mm256_max_pd(AA, AB); }
    static T NonZero(T AV) { return _mm256_and_pd(_mm256_cmp_pd(AV, _mm256_setzero_pd(), _CMP_NEQ_UQ), Set1(1.0)); }
    static T Exp(T AX) { return Sleef_expd4_u10avx2(AX); }
    static double MaxOf(T AV) {
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, AV);
        const double low = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
        const double high = lanes[2] > lanes[3] ? lanes[2] : lanes[3];
        return low > high ? low : high;
    }
};

} // namespace

TKJLogitKernels LogitKernelsAvx2() {
    return LogitKernelsOf<TLanes>();
}

} // namespace kj::sim
