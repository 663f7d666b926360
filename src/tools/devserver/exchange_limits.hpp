#pragma once
// Keeps slow or hostile clients from holding the devserver: a request is
// judged on its headers before any of its body is read, bodies are capped, and
// an exchange that does not finish in time loses its connection.

#include <libsoup/soup.h>

#include <chrono>
#include <string_view>

namespace stowage::devserver {

inline constexpr goffset kMaxBodyBytes = goffset{64} * 1024 * 1024;

// The status that refuses a request body on its headers alone: 411 when its
// size is not declared up front (chunked), 413 when it exceeds kMaxBodyBytes;
// 0 when the body may be read.
unsigned body_refusal(SoupMessageHeaders* request_headers);

// Answers `status` with `text` and closes the connection, leaving anything the
// client still sends unread. Meant for an early handler; the exchange ends here.
void refuse_unread(SoupServerMessage* msg, unsigned status, std::string_view text);

// A connection gets `limit` for a whole request, from the moment it is ready
// for one, and `limit` again for taking in the answer; past either it is
// closed. That covers idle connections, half-sent requests and clients that do
// not read their answers; the time a command runs in between does not count.
void limit_exchange_time(SoupServer* server, std::chrono::milliseconds limit);

}  // namespace stowage::devserver
