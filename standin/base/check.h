// Checks of invariants. CHECK stays on in every build, for invariants that guard memory (a row
// index, a block size): a failure stops the program with the expression and its place. DCHECK
// is for hot paths and is checked in debug builds only.
#pragma once

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void CheckFailed(const char *expression, const char *file, int line) {
    std::fprintf(stderr, "glimmerhost: internal error: CHECK(%s) failed at %s:%d\n", expression,
                 file, line);
    std::abort();
}

#define CHECK(condition) ((condition) ? void(0) : CheckFailed(#condition, __FILE__, __LINE__))

#ifdef NDEBUG
#define DCHECK(condition) ((void)sizeof(condition))
#else
#define DCHECK(condition) CHECK(condition)
#endif
