// Functions built twice, for the x86-64 baseline and for processors with
// AVX2; the dynamic loader picks one when the bundle loads. AVX2 without FMA:
// every product and sum stays a separate rounding, so both forms give the
// same samples.
//
// Only callers in the defining file may call a cloned function: clang emits
// no plain symbol for it, and a caller elsewhere that sees the attribute on
// a declaration is sent to the resolver instead of the function. A cloned
// function therefore stays private to its file, and a plain function there
// calls it for the others.
//
// The loader runs the choice before any sanitizer runtime is up, and the
// thread sanitizer's instrumentation of that step crashes the process, so
// its build keeps the baseline form only.
//
// Off x86-64 there is nothing to choose between: the vector code compiles
// once, for the target's own vector unit (NEON on aarch64).
#pragma once

#if defined(__SANITIZE_THREAD__) || !defined(__x86_64__)
#define ZORV_BASELINE_AND_AVX2
#else
#define ZORV_BASELINE_AND_AVX2 __attribute__((target_clones("avx2", "default")))
#endif

// For a function that callers in other files reach (a member called across
// the engine): GCC gives it a plain symbol that dispatches, clang does not,
// so clang builds keep the baseline form of such a function.
#if defined(__SANITIZE_THREAD__) || defined(__clang__) || !defined(__x86_64__)
#define ZORV_BASELINE_AND_AVX2_ANY_CALLER
#else
#define ZORV_BASELINE_AND_AVX2_ANY_CALLER __attribute__((target_clones("avx2", "default")))
#endif
