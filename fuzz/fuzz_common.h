// What every fuzz target shares: one call of the tool's own code on the input (the library's
// codecs print nothing, so nothing is captured), a fatal error taken as the normal end of a
// bad input. Anything else (a crash, a sanitizer report, a leak, a broken
// invariant checked with FUZZ_CHECK) is a finding.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/messages.h"

namespace vh::fuzz {

// Runs `body`; returns false when it ended in a fatal error.
template <typename Body>
bool run_guarded(Body&& body) {
    try {
        body();
        return true;
    } catch (const FatalError&) {
        return false;
    }
}

}  // namespace vh::fuzz

// A broken invariant is a finding: report it and abort so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)
