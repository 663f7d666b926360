// The window tests serve the fixture page where the program serves its own.

#include "fixture_assets.hpp"

namespace stowage::web {

std::span<const Asset> embedded_assets() { return fixture_assets(); }

}  // namespace stowage::web
