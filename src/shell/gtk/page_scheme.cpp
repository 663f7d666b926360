#include "shell/gtk/page_scheme.hpp"

#include <string>

#include "shell/gtk/gobject_ptr.hpp"
#include "web/csp.hpp"
#include "web/serve.hpp"

namespace stowage::shell {
namespace {

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, code, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_page_request(WebKitURISchemeRequest* request, gpointer) {
    // Keep the path percent-encoded: the lookup decodes it itself, and a stray
    // "%" must reach it as it is rather than fail the request.
    g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request),
                            static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED), nullptr);
    if (uri == nullptr) return fail(request, G_IO_ERROR_INVALID_ARGUMENT, "malformed URI");
    auto served = web::serve(web::embedded_assets(), g_uri_get_path(uri));
    if (!served) {
        return served.error() == web::ServeError::NotFound
                   ? fail(request, G_IO_ERROR_NOT_FOUND, "no such page asset")
                   : fail(request, G_IO_ERROR_INVALID_DATA, "corrupt page asset");
    }

    auto* body = new std::string(std::move(served->body));
    GBytesPtr bytes(g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, body));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    const std::string media_type(served->asset->media_type);
    webkit_uri_scheme_response_set_content_type(response.get(), media_type.c_str());
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    if (served->is_html()) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Security-Policy", web::content_security_policy().c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    }
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kPageScheme, on_page_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace stowage::shell
