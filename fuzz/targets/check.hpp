#pragma once
// A property every fuzz target asserts: on failure it names the property and
// aborts, so libFuzzer keeps the input as a crash.

#include <cstdio>
#include <cstdlib>

namespace stowage::fuzz {

inline void check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

}  // namespace stowage::fuzz
