#include <immintrin.h>
#include <sleef.h>

#include "model/rules/KJLogitRecord.h"
#include "model/rules/KJRuleLogit.h"

// SLEEF's exponential four at a time (Sleef_expd4_u10avx2, within 1.0 ULP), and a record's logit over its
// offers four at a time (KJLogitRecord.h); this file alone is compiled for AVX2, and runs only where the
// processor has it.
namespace kj::sim {

namespace {

struct TLanes {
    using T = __m256d;
    static constexpr int N = 4;
    static T Load(const double* p) { return _mm256_loadu_pd(p); }
    static void Store(double* p, T v) { _mm256_storeu_pd(p, v); }
    static T Set1(double x) { return _mm256_set1_pd(x); }
    static T Add(T a, T b) { return _mm256_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm256_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm256_mul_pd(a, b); }
    static T Div(T a, T b) { return _mm256_div_pd(a, b); }
    static T Max(T a, T b) { return _mm256_max_pd(a, b); }
    static T NonZero(T v) { return _mm256_and_pd(_mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_NEQ_UQ), Set1(1.0)); }
    static T Exp(T x) { return Sleef_expd4_u10avx2(x); }
    static double MaxOf(T v) {
        alignas(32) double lanes[4];
        _mm256_store_pd(lanes, v);
        const double a = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
        const double b = lanes[2] > lanes[3] ? lanes[2] : lanes[3];
        return a > b ? a : b;
    }
};

} // namespace

TKJLogitKernels LogitKernelsAvx2() {
    return LogitKernelsOf<TLanes>();
}

} // namespace kj::sim
