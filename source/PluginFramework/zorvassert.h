// The framework's assertion. QJ717 and ZF838 code stops the process with
// "path:line: failed assertion `expression'" when an internal invariant is
// broken; YP646 and YP959 code is compiled with ZORV_NO_ASSERT and goes on
// without the test. Only internal invariants are asserted: anything that comes
// from a host, MIDI, a file, a chunk or the user is checked where it enters.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void zorvAssertionFailed(const char* strFile, unsigned nLine, const char* strExpression)
{
    std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", strFile, nLine, strExpression);
    std::fflush(stderr);
    std::abort();
}

#if defined(ZORV_NO_ASSERT)
#define ZORV_ASSERT(expression) ((void)0)
#else
#define ZORV_ASSERT(expression) \
    ((expression) ? (void)0 : ::zorvAssertionFailed(__FILE__, __LINE__, #expression))
#endif
