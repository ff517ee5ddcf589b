#include <immintrin.h>
#include <sleef.h>

#include "model/rules/KJLogitRecord.h"
#include "model/rules/KJRuleLogit.h"

// SLEEF's exponential eight at a time (Sleef_expd8_u10avx512f, within 1.0 ULP), and a record's logit over
// its offers eight at a time (KJLogitRecord.h); this file alone is compiled for AVX-512, and runs only where
// the processor has it.
namespace kj::sim {

namespace {

struct TLanes {
    using T = __m512d;
    static constexpr int N = 8;
    static T Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, T v) { _mm512_storeu_pd(p, v); }
    static T Set1(double x) { return _mm512_set1_pd(x); }
    static T Add(T a, T b) { return _mm512_add_pd(a, b); }
    static T Sub(T a, T b) { return _mm512_sub_pd(a, b); }
    static T Mul(T a, T b) { return _mm512_mul_pd(a, b); }
    static T Div(T a, T b) { return _mm512_div_pd(a, b); }
    // (The masked forms: GCC 12 warns of the unmasked ones' undefined operand.)
    static T Max(T a, T b) { return _mm512_mask_max_pd(a, 0xFF, a, b); }
    static T NonZero(T v) {
        return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(v, _mm512_setzero_pd(), _CMP_NEQ_UQ), Set1(1.0));
    }
    static T Exp(T x) { return Sleef_expd8_u10avx512f(x); }
    static double MaxOf(T v) {
        alignas(64) double lanes[8];
        _mm512_store_pd(lanes, v);
        double m = lanes[0];
        for (int l = 1; l < 8; ++l) {
            m = lanes[l] > m ? lanes[l] : m;
        }
        return m;
    }
};

} // namespace

TKJLogitKernels LogitKernelsAvx512() {
    return LogitKernelsOf<TLanes>();
}

} // namespace kj::sim
