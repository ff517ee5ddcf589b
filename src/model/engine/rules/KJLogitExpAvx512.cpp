#include <immintrin.h>
#include <sleef.h>

#include "model/engine/rules/KJLogitRecord.h"
#include "model/engine/rules/KJRuleLogit.h"

// SLEEF's exponential eight at a time (Sleef_expd8_u10avx512f, within 1.0 ULP), and a record's logit over
// its offers eight at a time (KJLogitRecord.h); this file alone is compiled for AVX-512, and runs only where
// the processor has it.
namespace kj::sim {

namespace {

struct TLanes {
    using T = __m512d;
    static constexpr int N = 8;
    static T Load(const double* AP) { return _mm512_loadu_pd(AP); }
    static void Store(double* AP, T AV) { _mm512_storeu_pd(AP, AV); }
    static T Set1(double AX) { return _mm512_set1_pd(AX); }
    static T Add(T AA, T AB) { return _mm512_add_pd(AA, AB); }
    static T Sub(T AA, T AB) { return _mm512_sub_pd(AA, AB); }
    static T Mul(T AA, T AB) { return _mm512_mul_pd(AA, AB); }
    static T Div(T AA, T AB) { return _mm512_div_pd(AA, AB); }
    // (The masked forms: GCC 12 warns of the unmasked ones' undefined operand.)
    static T Max(T AA, T AB) { return _mm512_mask_max_pd(AA, 0xFF, AA, AB); }
    static T NonZero(T AV) {
        return _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(AV, _mm512_setzero_pd(), _CMP_NEQ_UQ), Set1(1.0));
    }
    static T Exp(T AX) { return Sleef_expd8_u10avx512f(AX); }
    static double MaxOf(T AV) {
        alignas(64) double lanes[8];
        _mm512_store_pd(lanes, AV);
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
