#pragma once
// The page's file exchanges (core/attachments/file_requests.hpp) over the
// page scheme. A body is read from the view in pieces on the main loop and the
// core's work runs on the command worker, so adding a large photo never holds
// the window up.

#include <webkit/webkit.h>

#include <string_view>

#include "shell/call_router.hpp"

namespace stowage::shell {

void serve_file_exchange(WebKitURISchemeRequest* request, const FilePath* files, std::string_view path,
                         std::string_view query);

}  // namespace stowage::shell
