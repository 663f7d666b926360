#pragma once
// The asset table generated from tests/web/fixture_page: a small page of our
// own, so the lookup rules and the window's bridge are pinned independently of
// the real page.

#include <span>

#include "web/asset_table.hpp"

namespace stowage::web {

std::span<const Asset> fixture_assets();

}  // namespace stowage::web
