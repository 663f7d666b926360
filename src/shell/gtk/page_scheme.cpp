#include "shell/gtk/page_scheme.hpp"

#include <string>

#include "core/attachments/file_requests.hpp"
#include "shell/gtk/file_scheme.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "web/csp.hpp"
#include "web/scripts.hpp"
#include "web/serve.hpp"

namespace stowage::shell {
namespace {

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Hands `body` to the view without copying it.
GObjectPtr<GInputStream> stream_of(std::string body) {
    auto* owned = new std::string(std::move(body));
    GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned));
    return GObjectPtr<GInputStream>(g_memory_input_stream_new_from_bytes(bytes.get()));
}

GObjectPtr<WebKitURISchemeResponse> response_of(GInputStream* stream, gint64 size) {
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream, size));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    return response;
}

// The view reads a response in 8 KiB pieces, each a turn of this thread's
// loop and a message to the page's process, so the bytes sent cost more than
// the work of packing them: gzip at its fastest level shrinks a list about
// fourfold (varied items) to seventeenfold (repetitive ones), and the page
// unpacks it with its own DecompressionStream. Measured at 100,000 items that
// is level with sending it plain for varied items and 20 % faster for
// repetitive ones. Packing runs piece by piece as the view reads, never as
// one long step.
GObjectPtr<GInputStream> gzip_of(GInputStream* plain) {
    GObjectPtr<GZlibCompressor> gzip(g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 1));
    return GObjectPtr<GInputStream>(g_converter_input_stream_new(plain, G_CONVERTER(gzip.get())));
}

// `query` "gzip" asks for the answer packed; the page asks so when it can
// unpack it.
void serve_parked_answer(WebKitURISchemeRequest* request, ParkedAnswers& parked, std::string_view name,
                         std::string_view query) {
    auto json = parked.take(name);
    if (!json) return fail(request, G_IO_ERROR_NOT_FOUND, "no such answer");
    g_debug("reading a parked answer of %zu bytes", json->size());
    const auto size = static_cast<gint64>(json->size());
    auto body = stream_of(std::move(*json));
    auto response = query == "gzip" ? response_of(gzip_of(body.get()).get(), -1) : response_of(body.get(), size);
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json; charset=utf-8");
    // Read once; the engine's cache must not keep a copy of the user's data.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

struct SchemeData {
    ParkedAnswers* parked;
    const FilePath* files;
};

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& scheme = *static_cast<SchemeData*>(data);
    auto& parked = *scheme.parked;
    // Keep the path percent-encoded: the lookup decodes it itself, and a stray
    // "%" must reach it as it is rather than fail the request.
    g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request),
                            static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr);
    if (uri == nullptr) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, "malformed URI");
    const std::string_view path = g_uri_get_path(uri);
    if (is_file_request(path)) {
        if (scheme.files == nullptr) return fail(request, G_IO_ERROR_NOT_FOUND, "no files here");
        return serve_file_exchange(request, scheme.files, path, g_uri_get_query(uri) ? g_uri_get_query(uri) : "");
    }
    if (path.starts_with(web::kParkedAnswerPath))
        return serve_parked_answer(request, parked, path.substr(web::kParkedAnswerPath.size()),
                                   g_uri_get_query(uri) ? g_uri_get_query(uri) : "");
    auto served = web::serve(web::embedded_assets(), path);
    if (!served) {
        return served.error() == web::ServeError::NotFound
                   ? fail(request, G_IO_ERROR_NOT_FOUND, "no such page asset")
                   : fail(request, G_IO_ERROR_INVALID_DATA, "corrupt page asset");
    }

    const bool document = served->is_html();
    const auto size = static_cast<gint64>(served->body.size());
    auto response = response_of(stream_of(std::move(served->body)).get(), size);
    const std::string media_type(served->asset->media_type);
    webkit_uri_scheme_response_set_content_type(response.get(), media_type.c_str());
    if (document) {
        parked.new_page();
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", web::content_security_policy().c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, ParkedAnswers* parked, const FilePath* files) {
    // Registered once per run, for the run's one context.
    static SchemeData data;
    data = {parked, files};
    webkit_web_context_register_uri_scheme(context, kPageScheme, on_page_request, &data, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace stowage::shell
