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

// Lives on its message, so it goes when the exchange does.
struct Deadline {
    SoupServerMessage* msg;
    guint source = 0;
    ~Deadline() {
        if (source != 0) g_source_remove(source);
    }
};

gboolean on_deadline(gpointer data) {
    auto* deadline = static_cast<Deadline*>(data);
    deadline->source = 0;
    end_connection(deadline->msg, {});  // may free the message and this deadline with it
    return G_SOURCE_REMOVE;
}

void on_finished(SoupServerMessage* msg, gpointer) { g_object_set_data(G_OBJECT(msg), kDeadlineKey, nullptr); }

void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer limit_ms) {
    auto* deadline = new Deadline{msg};
    deadline->source = g_timeout_add(GPOINTER_TO_UINT(limit_ms), on_deadline, deadline);
    g_object_set_data_full(G_OBJECT(msg), kDeadlineKey, deadline,
                           [](gpointer data) { delete static_cast<Deadline*>(data); });
    g_signal_connect(msg, "finished", G_CALLBACK(on_finished), nullptr);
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
}

}  // namespace stowage::devserver
