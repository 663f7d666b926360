#pragma once
#include <cstddef>
#include <span>

namespace stowage {

// Fills `out` from the operating system's secure random source. There is no
// weaker fallback: if the source fails the process stops rather than go on
// with unfilled bytes.
void fill_random(std::span<unsigned char> out);

}  // namespace stowage
