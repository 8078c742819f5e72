// Flush-to-zero and denormals-are-zero for the length of a scope, with the
// caller's floating-point mode restored when it ends.
//
// A decaying envelope, filter state or reverb tail reaches the denormal range
// long before it is inaudible; on x86 every operation on such a number costs
// a hundred cycles or more, so a quiet tail can take more CPU than a full
// chord. The host's own mode belongs to the host: it is put back on return.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

class CZorvDenormalGuard
{
public:
#if defined(__SSE__) || defined(__x86_64__)
    // MXCSR bit 15 flushes results to zero, bit 6 reads denormal inputs as zero.
    static constexpr unsigned kFlushToZero = 0x8000u;
    static constexpr unsigned kDenormalsAreZero = 0x0040u;

    CZorvDenormalGuard() : m_nSaved(_mm_getcsr()) { _mm_setcsr(m_nSaved | kFlushToZero | kDenormalsAreZero); }
    ~CZorvDenormalGuard() { _mm_setcsr(m_nSaved); }
#elif defined(__aarch64__)
    // FPCR bit 24 (FZ) flushes denormal inputs and results to zero.
    static constexpr unsigned long kFlushToZero = 1ul << 24;

    CZorvDenormalGuard() : m_nSaved(readFPCR()) { writeFPCR(m_nSaved | kFlushToZero); }
    ~CZorvDenormalGuard() { writeFPCR(m_nSaved); }

private:
    static unsigned long readFPCR()
    {
        unsigned long n;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(n));
        return n;
    }
    static void writeFPCR(unsigned long n) { __asm__ __volatile__("msr fpcr, %0" : : "r"(n)); }
#else
    CZorvDenormalGuard() : m_nSaved(0) {}
#endif
    CZorvDenormalGuard(const CZorvDenormalGuard&) = delete;
    CZorvDenormalGuard& operator=(const CZorvDenormalGuard&) = delete;

private:
#if defined(__aarch64__) && !(defined(__SSE__) || defined(__x86_64__))
    unsigned long m_nSaved;
#else
    unsigned m_nSaved;
#endif
};
