#include "tools/devserver/exchange_limits.hpp"

#include <memory>
#include <string>
#include <utility>

namespace stowage::devserver {
namespace {

constexpr const char* kDeadlineKey = "stowage-exchange-deadline";

// A connection taken over from soup, owned until its last words are sent and
// it is closed.
struct Farewell {
    GIOStream* stream;
    std::string words;
    ~Farewell() { g_object_unref(stream); }
};

void on_closed(GObject* stream, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Farewell> farewell(static_cast<Farewell*>(data));
    g_io_stream_close_finish(G_IO_STREAM(stream), result, nullptr);
}

void on_written(GObject* out, GAsyncResult* result, gpointer data) {
    auto* farewell = static_cast<Farewell*>(data);
    // A client that has gone needs no answer; the connection closes either way.
    g_output_stream_write_all_finish(G_OUTPUT_STREAM(out), result, nullptr, nullptr);
    g_io_stream_close_async(farewell->stream, G_PRIORITY_DEFAULT, nullptr, on_closed, farewell);
}

// Soup would read the whole body before answering; taking the connection
// over is the way to answer without reading it. `msg` is usually freed here.
void end_connection(SoupServerMessage* msg, std::string words) {
    GIOStream* stream = soup_server_message_steal_connection(msg);
    if (stream == nullptr) return;  // the client has gone already
    auto* farewell = new Farewell{stream, std::move(words)};
    g_output_stream_write_all_async(g_io_stream_get_output_stream(farewell->stream), farewell->words.data(),
                                    farewell->words.size(), G_PRIORITY_DEFAULT, nullptr, on_written, farewell);
}

std::string plain_answer(unsigned status, std::string_view text) {
    std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) + "\r\n";
    answer += "Content-Type: text/plain; charset=utf-8\r\n";
    answer += "Content-Length: " + std::to_string(text.size()) + "\r\n";
    answer += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
    answer += text;
    return answer;
}

gboolean on_deadline(gpointer data);

// One per connection, kept on its socket. It runs while the connection owes a
// request (idle, or half-sent) and while it takes in an answer, not while a
// command runs, which is not the client's doing. When it runs out the socket
// is shut down, and soup ends the exchange as if the client had hung up.
struct Deadline {
    GSocket* socket;  // its owner
    guint limit_ms;
    guint source = 0;

    void arm() {
        disarm();
        source = g_timeout_add(limit_ms, on_deadline, this);
    }
    void disarm() {
        if (source != 0) g_source_remove(std::exchange(source, 0));
    }
    ~Deadline() { disarm(); }
};

gboolean on_deadline(gpointer data) {
    auto* deadline = static_cast<Deadline*>(data);
    deadline->source = 0;
    if (!g_socket_is_closed(deadline->socket)) g_socket_shutdown(deadline->socket, TRUE, TRUE, nullptr);
    return G_SOURCE_REMOVE;
}

Deadline* deadline_of(SoupServerMessage* msg) {
    GSocket* socket = soup_server_message_get_socket(msg);
    return socket ? static_cast<Deadline*>(g_object_get_data(G_OBJECT(socket), kDeadlineKey)) : nullptr;
}

void arm(SoupServerMessage* msg, gpointer) {
    if (auto* deadline = deadline_of(msg)) deadline->arm();
}

void disarm(SoupServer*, SoupServerMessage* msg, gpointer) {
    if (auto* deadline = deadline_of(msg)) deadline->disarm();
}

// A new connection, or the next request on a kept-alive one once its first
// bytes are in (soup starts those late; the wait before is covered by arming
// at the end of the previous exchange).
void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer limit_ms) {
    GSocket* socket = soup_server_message_get_socket(msg);
    if (socket == nullptr) return;
    if (deadline_of(msg) == nullptr) {
        g_object_set_data_full(G_OBJECT(socket), kDeadlineKey, new Deadline{socket, GPOINTER_TO_UINT(limit_ms)},
                               [](gpointer data) { delete static_cast<Deadline*>(data); });
    }
    arm(msg, nullptr);
    g_signal_connect(msg, "wrote-headers", G_CALLBACK(arm), nullptr);
    g_signal_connect(msg, "finished", G_CALLBACK(arm), nullptr);
}

}  // namespace

unsigned body_refusal(SoupMessageHeaders* request_headers) {
    switch (soup_message_headers_get_encoding(request_headers)) {
        case SOUP_ENCODING_NONE:
            return 0;
        case SOUP_ENCODING_CONTENT_LENGTH:
            return soup_message_headers_get_content_length(request_headers) > kMaxBodyBytes
                       ? SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE
                       : 0;
        default:  // chunked: the size shows only once it has been read
            return SOUP_STATUS_LENGTH_REQUIRED;
    }
}

void refuse_unread(SoupServerMessage* msg, unsigned status, std::string_view text) {
    end_connection(msg, plain_answer(status, text));
}

void limit_exchange_time(SoupServer* server, std::chrono::milliseconds limit) {
    g_signal_connect(server, "request-started", G_CALLBACK(on_request_started),
                     GUINT_TO_POINTER(static_cast<guint>(limit.count())));
    // Once the body is in, before the command runs.
    g_signal_connect(server, "request-read", G_CALLBACK(disarm), nullptr);
}

}  // namespace stowage::devserver
