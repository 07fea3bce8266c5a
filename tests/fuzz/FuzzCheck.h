#pragma once

#include <cstdio>
#include <cstdlib>

// An invariant a fuzz target checks: a failure is a finding, so it aborts with the condition,
// which both the fuzzer and the replay report as a crash.
#define VESKO_FUZZ_CHECK(condition)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)
