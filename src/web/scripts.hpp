#pragma once
// The scripts the shell and the devserver inject into the page, compiled in
// from src/web/js at build time.

#include <string_view>

namespace stowage::web {

// Defines window.stowage.invoke over the window's "stowage" message handler.
extern const std::string_view kWindowBridgeScript;
// Sends qualifying link clicks to the "opener:open_url" call.
extern const std::string_view kOpenerScript;
// Defines window.stowage.invoke over the devserver's HTTP endpoint.
extern const std::string_view kHttpBridgeScript;

// The message handler name and the reserved call name the scripts use.
inline constexpr std::string_view kMessageHandlerName = "stowage";
inline constexpr std::string_view kOpenUrlCall = "opener:open_url";
// The page's one call that shows a desktop notification ({title, body}).
inline constexpr std::string_view kNotifyCall = "desktop:notify";
// The window's call that prints the page ({mode: "pdf"|"print", file_name, title}).
inline constexpr std::string_view kPrintReportCall = "window:print_report";
inline constexpr std::string_view kHttpInvokePath = "/__stowage/invoke";
// Where the window's page reads an answer too large for a message reply.
inline constexpr std::string_view kParkedAnswerPath = "/__stowage/answer/";

}  // namespace stowage::web
