// Hands work to the GTK main loop from the command worker.

#include <glib.h>

#include <functional>
#include <utility>

#include "shell/native_shell.hpp"

namespace stowage::shell {

void post_to_main_thread(std::function<void()> task) {
    using Task = std::function<void()>;
    // Always through a source: g_main_context_invoke would run the task right
    // here, on the worker, whenever the main thread does not hold the context.
    g_autoptr(GSource) source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        +[](gpointer data) -> gboolean {
            (*static_cast<Task*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Task(std::move(task)), +[](gpointer data) { delete static_cast<Task*>(data); });
    g_source_attach(source, nullptr);
}

}  // namespace stowage::shell
