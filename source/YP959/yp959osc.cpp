#include "YP959/yp959osc.h"

namespace yp959 {

CZorvOscillator::CZorvOscillator()
    : m_fFrequency(-1.0), m_ptrTable(nullptr), m_nTableSize(-1), m_ptrWeights(nullptr), m_fSampleRate(-1.0),
      m_fSizePerRate(0.0), m_nTableMask(0), m_nPhase(0), m_nIncrement(0), m_nPhaseMask(0), m_nLastPhase(0)
{
}

void CZorvOscillator::setSampleRate(double fRate)
{
    if (fRate == m_fSampleRate)
        return;
    // Whatever rate came before (a refused 1 Hz included), a sized table
    // takes the new rate's increment.
    if (m_nTableSize > 0 && fRate > 0.0)
    {
        m_fSizePerRate = m_nTableSize / fRate;
        m_nIncrement = incrementFor(m_fFrequency);
        m_fSampleRate = fRate;
        retrigger();
        return;
    }
    m_fSampleRate = fRate;
}

void CZorvOscillator::setFrequency(double f)
{
    if (f == m_fFrequency)
        return;
    m_fFrequency = f;
    m_nIncrement = incrementFor(f);
}

void CZorvOscillator::setTableSize(int n)
{
    if (n == m_nTableSize || n <= 0 || m_fSampleRate <= 0.0)
        return;
    m_nTableMask = n - 1;
    m_nPhaseMask = n * (1 << kFractionBits) - 1;
    m_fSizePerRate = n / m_fSampleRate;
    // The same place in the cycle at the new size.
    if (m_nTableSize > 0)
        m_nPhase = (int)((long long)m_nPhase * n / m_nTableSize);
    else
        m_nPhase = 0;
    m_nIncrement = incrementFor(m_fFrequency);
    m_nTableSize = n;
}

void CZorvOscillator::retrigger()
{
    m_nPhase = m_nPhaseMask & (int)(0u - (unsigned)m_nIncrement);
    m_nLastPhase = 1;
}

bool CZorvOscillator::isPhaseZero()
{
    const bool bWrapped = m_nPhase < m_nLastPhase;
    m_nLastPhase = m_nPhase;
    return bWrapped;
}

} // namespace yp959

// ---------------------------------------------------------------------------
// Four steps side by side: the phases of steps k..k+3 in one vector (the
// phase mask keeps low bits only, so masking the running sum gives the
// phases the step-by-step form gives), the four table points and the four
// weights of each step gathered, the sum in the same order per step.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace yp959 {

namespace {

// The masked form with a defined source: the plain one leaves the compiler
// warning about its undefined source.
__attribute__((target("avx2"))) inline __m256d gatherWeights(const double* W, __m128i row)
{
    return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), W, row, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}

__attribute__((target("avx2"))) int gatherRun(const double* W, const float* T, unsigned nPhase, unsigned nIncrement,
                                              unsigned nPhaseMask, int nTableMask, double* __restrict ptrOut, int n)
{
    const __m128i vPhaseMask = _mm_set1_epi32((int)nPhaseMask);
    const __m128i vTableMask = _mm_set1_epi32(nTableMask);
    const __m128i vFractionMask = _mm_set1_epi32(CZorvOscillator::kFractionMask);
    const __m128i vOne = _mm_set1_epi32(1), vTwo = _mm_set1_epi32(2);
    const __m128i vStride = _mm_set1_epi32((int)(4u * nIncrement));
    __m128i vPhase = _mm_setr_epi32((int)(nPhase + nIncrement), (int)(nPhase + 2u * nIncrement),
                                    (int)(nPhase + 3u * nIncrement), (int)(nPhase + 4u * nIncrement));
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        const __m128i p = _mm_and_si128(vPhase, vPhaseMask);
        const __m128i i = _mm_srli_epi32(p, CZorvOscillator::kFractionBits);
        const __m128i row = _mm_slli_epi32(_mm_and_si128(p, vFractionMask), 2);
        const __m256d t2 = _mm256_cvtps_pd(_mm_i32gather_ps(T, _mm_and_si128(_mm_add_epi32(i, vTwo), vTableMask), 4));
        const __m256d t1 = _mm256_cvtps_pd(_mm_i32gather_ps(T, _mm_and_si128(_mm_add_epi32(i, vOne), vTableMask), 4));
        const __m256d t0 = _mm256_cvtps_pd(_mm_i32gather_ps(T, i, 4));
        const __m256d tm = _mm256_cvtps_pd(_mm_i32gather_ps(T, _mm_and_si128(_mm_sub_epi32(i, vOne), vTableMask), 4));
        const __m256d w0 = gatherWeights(W, row);
        const __m256d w1 = gatherWeights(W + 1, row);
        const __m256d w2 = gatherWeights(W + 2, row);
        const __m256d w3 = gatherWeights(W + 3, row);
        __m256d s = _mm256_add_pd(_mm256_mul_pd(w0, t2), _mm256_mul_pd(w1, t1));
        s = _mm256_add_pd(s, _mm256_mul_pd(w2, t0));
        s = _mm256_add_pd(s, _mm256_mul_pd(w3, tm));
        _mm256_storeu_pd(ptrOut + k, s);
        vPhase = _mm_add_epi32(vPhase, vStride);
    }
    return k;
}

bool cpuGathers()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace

bool CZorvOscillator::gatherAvailable()
{
    static const bool bAvailable = cpuGathers();
    return bAvailable;
}

} // namespace yp959

#else

namespace yp959 {

namespace {

int gatherRun(const double*, const float*, unsigned, unsigned, unsigned, int, double*, int) { return 0; }

} // namespace

bool CZorvOscillator::gatherAvailable() { return false; }

} // namespace yp959

#endif

namespace yp959 {

bool CZorvOscillator::s_bGather = CZorvOscillator::gatherAvailable();

void CZorvOscillator::runGathered(double* ptrOut, int n)
{
    const int nDone = gatherRun(m_ptrWideWeights, m_ptrTable, (unsigned)m_nPhase, (unsigned)m_nIncrement,
                                (unsigned)m_nPhaseMask, m_nTableMask, ptrOut, n);
    m_nPhase = (int)(((unsigned)m_nPhase + (unsigned)nDone * (unsigned)m_nIncrement) & (unsigned)m_nPhaseMask);
    if (nDone < n)
        run(m_ptrWideWeights, ptrOut + nDone, n - nDone);
}

} // namespace yp959
