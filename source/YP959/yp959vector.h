// The voice's passes over a run are built twice: for the baseline processor
// and for one with 256-bit vectors (three-operand forms, four doubles per
// instruction), chosen once when the library loads. No fused multiply-add
// is enabled, so both give the same samples to the bit. The thread
// sanitizer's runtime is not up yet when the loader picks a clone, so its
// builds keep the baseline form only.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define YP959_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define YP959_VECTOR_CLONES
#endif
