// JSON.parse of one answer text in a WebKitGTK page, the engine the window's
// page runs on: the floor for how fast that page can take a list in. Prints
// the median of ROUNDS parses, then the first of them (the window's page
// parses each answer once), in milliseconds, timed inside the page.
//
//   webkit_parse FILE [ROUNDS]        (needs a display; run under xvfb-run)

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shell/gtk/gobject_ptr.hpp"

namespace {

using stowage::shell::GErrorPtr;
using stowage::shell::GObjectPtr;

struct GVariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};

struct Run {
    std::unique_ptr<GVariant, GVariantUnref> arguments;
    int status = 1;
    bool done = false;
};

// Every round parses the same text afresh and keeps nothing; the check that
// the result is a list keeps the engine from skipping the work.
constexpr const char* kParseRounds = R"(
const times = [];
for (let i = 0; i < rounds; i++) {
  const start = performance.now();
  const value = JSON.parse(text);
  times.push(performance.now() - start);
  if (!Array.isArray(value)) throw new Error('the answer is not a list');
}
const first = times[0];
times.sort((a, b) => a - b);
return [times[(times.length - 1) >> 1], first];
)";

void on_parsed(GObject* view, GAsyncResult* result, gpointer data) {
    auto* run = static_cast<Run*>(data);
    GError* raw = nullptr;
    GObjectPtr<JSCValue> times(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw));
    GErrorPtr error(raw);
    if (times == nullptr) {
        std::fprintf(stderr, "webkit_parse: %s\n", error->message);
    } else {
        GObjectPtr<JSCValue> median(jsc_value_object_get_property_at_index(times.get(), 0));
        GObjectPtr<JSCValue> first(jsc_value_object_get_property_at_index(times.get(), 1));
        std::printf("%.1f %.1f\n", jsc_value_to_double(median.get()), jsc_value_to_double(first.get()));
        run->status = 0;
    }
    run->done = true;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    auto* run = static_cast<Run*>(data);
    webkit_web_view_call_async_javascript_function(view, kParseRounds, -1, run->arguments.get(), nullptr, nullptr,
                                                   nullptr, on_parsed, run);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: webkit_parse FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    gchar* text = nullptr;
    gsize size = 0;
    GError* raw = nullptr;
    if (!g_file_get_contents(argv[1], &text, &size, &raw)) {
        std::fprintf(stderr, "webkit_parse: %s\n", GErrorPtr(raw)->message);
        return 1;
    }
    gtk_init();
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "text", g_variant_new_take_string(text));
    g_variant_dict_insert_value(&arguments, "rounds", g_variant_new_int32(rounds));
    Run run;
    run.arguments.reset(g_variant_ref_sink(g_variant_dict_end(&arguments)));

    GtkWidget* window = gtk_window_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &run);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>parse</title>", "about:blank");
    gtk_window_present(GTK_WINDOW(window));
    while (!run.done) g_main_context_iteration(nullptr, TRUE);
    gtk_window_destroy(GTK_WINDOW(window));
    return run.status;
}
