#pragma once

namespace stowage::shell {

// Starts the program: the window with the page, then the data directory and
// the database, then the page's calls until the window closes. Never returns.
[[noreturn]] void run();

}  // namespace stowage::shell
