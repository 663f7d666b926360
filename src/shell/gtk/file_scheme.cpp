/*
 * Serves one page-scheme request by collecting its optional body, handing the exchange to the core
 * through `files`, and turning the core's FileAnswer into the scheme response. serve_file_exchange
 * fills an Exchange with the method, path and query, then either hands it over at once or starts
 * reading the body. read_more and on_read pass ownership of the Exchange through each asynchronous
 * read, appending pieces until the stream ends or the path's size limit is reached. A read error
 * finishes the request with that error instead.
 */
#include "shell/gtk/file_scheme.hpp"

#include <gio/gunixinputstream.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "core/attachments/file_requests.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace stowage::shell {
namespace {

// Each read asks for up to this many bytes into the Exchange's one buffer.
constexpr gsize kPiece = 256 * 1024;

// One exchange from its request to its answer; it owns a reference on the
// request until the answer is given.
struct Exchange {
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<GInputStream> body_stream;
    const FilePath* files;
    FileExchange exchange;
    // Reused by every read; on_read appends only the n bytes a read returned.
    std::unique_ptr<char[]> piece = std::make_unique<char[]>(kPiece);
};

void answer(WebKitURISchemeRequest* request, FileAnswer reply) {
    GObjectPtr<GInputStream> stream;
    gint64 size = 0;
    if (reply.body_fd >= 0) {
        // The export, read by the view straight from its memory-backed file.
        struct stat st {};
        // A failed fstat gives -1, which the response takes as an unknown length.
        size = ::fstat(reply.body_fd, &st) == 0 ? static_cast<gint64>(st.st_size) : -1;
        // TRUE makes the stream close body_fd when it is finalized.
        stream = GObjectPtr<GInputStream>(g_unix_input_stream_new(reply.body_fd, TRUE));
    } else {
        // The heap string lives as long as the GBytes, whose free function deletes it, so the
        // stream reads the body without copying it.
        auto* owned = new std::string(std::move(reply.body));
        GBytesPtr bytes(g_bytes_new_with_free_func(
            owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
        size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
        stream = GObjectPtr<GInputStream>(g_memory_input_stream_new_from_bytes(bytes.get()));
    }
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), reply.status, nullptr);
    // The user's pictures stay out of the engine's cache. The headers given
    // replace the response's own, its type among them.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (!reply.download_name.empty()) {
        GHashTable* params = g_hash_table_new(g_str_hash, g_str_equal);
        // The table has no free functions and only borrows the name, which stays alive because
        // `reply` outlives the call.
        g_hash_table_insert(params, const_cast<char*>("filename"), reply.download_name.data());
        soup_message_headers_set_content_disposition(headers, "attachment", params);
        g_hash_table_destroy(params);
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void hand_to_core(std::unique_ptr<Exchange> exchange) {
    WebKitURISchemeRequest* request = exchange->request.get();
    // The Exchange, and its reference, is destroyed when this function returns, while the core may
    // answer later; this extra reference keeps the request alive until the lambda has answered.
    g_object_ref(request);
    (*exchange->files)(std::move(exchange->exchange), [request](FileAnswer reply) {
        answer(request, std::move(reply));
        g_object_unref(request);
    });
}

void read_more(std::unique_ptr<Exchange> exchange);

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the ownership read_more released; every return destroys the Exchange and drops
    // its references.
    std::unique_ptr<Exchange> exchange(static_cast<Exchange*>(data));
    GError* raw = nullptr;
    const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &raw);
    if (n < 0) {
        GErrorPtr error(raw);
        webkit_uri_scheme_request_finish_error(exchange->request.get(), error.get());
        return;
    }
    // Zero bytes means the stream ended, so the whole body has been collected.
    if (n == 0) return hand_to_core(std::move(exchange));
    exchange->exchange.body.append(exchange->piece.get(), static_cast<std::size_t>(n));
    // Past the limit the rest is not worth reading: the core refuses it by its size.
    if (exchange->exchange.body.size() >= max_body_bytes(exchange->exchange.path))
        return hand_to_core(std::move(exchange));
    read_more(std::move(exchange));
}

void read_more(std::unique_ptr<Exchange> exchange) {
    // Read into locals before release(), because argument evaluation order would otherwise let
    // release() run first and null the pointer.
    GInputStream* stream = exchange->body_stream.get();
    char* piece = exchange->piece.get();
    g_input_stream_read_async(stream, piece, kPiece, G_PRIORITY_DEFAULT, nullptr, on_read, exchange.release());
}

}  // namespace

void serve_file_exchange(WebKitURISchemeRequest* request, const FilePath* files, std::string_view path,
                         std::string_view query) {
    auto exchange = std::make_unique<Exchange>();
    // The Exchange's handle drops one reference on destruction, so one is taken here to balance
    // it.
    g_object_ref(request);
    exchange->request = GObjectPtr<WebKitURISchemeRequest>(request);
    exchange->files = files;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    exchange->exchange.method = method ? method : "GET";
    exchange->exchange.path = std::string(path);
    exchange->exchange.query = std::string(query);
    if (GInputStream* body = webkit_uri_scheme_request_get_http_body(request)) {
        exchange->body_stream = GObjectPtr<GInputStream>(body);
        return read_more(std::move(exchange));
    }
    // Without a body the core gets an empty body straight away.
    hand_to_core(std::move(exchange));
}

}  // namespace stowage::shell
