/*
 * Holds back each window's closing until the page says whether its editor has unsaved work. A
 * CloseGuard stored on the window records the view and the state of the question. The first
 * close-request runs a script in the page and starts a timer, and whichever of the answer or the
 * timer comes first decides. Unsaved work opens a dialog; any other outcome calls close_now, which
 * lets the next close-request through.
 */
#include "shell/gtk/close_guard.hpp"

namespace stowage::shell {
namespace {

// A page that has not answered in this time is taken to have nothing to lose.
constexpr guint kAnswerTimeoutMs = 2000;
constexpr const char* kGuardKey = "stowage-close-guard";
// True only when the page defines the function and it returns exactly true; a missing function
// yields undefined, which is read as nothing unsaved.
constexpr const char* kQuestion = "window.stowageHasUnsavedChanges?.() === true";
constexpr const char* kDialogTitle = "未保存的修改";

struct CloseGuard {
    WebKitWebView* view;
    bool allowed = false;  // the next close-request goes through
    bool asking = false;   // the page or the user has been asked and not yet answered
    // The pending timer's source id, or 0 when there is none; on_answer uses it to tell whether
    // the timer has already fired.
    guint timeout = 0;
};

CloseGuard* guard_of(GtkWindow* window) { return static_cast<CloseGuard*>(g_object_get_data(G_OBJECT(window), kGuardKey)); }

void close_now(GtkWindow* window) {
    CloseGuard* guard = guard_of(window);
    // allowed makes the close-request raised by this close return FALSE, so the window really
    // closes.
    guard->asking = false;
    guard->allowed = true;
    gtk_window_close(window);
}

void ask_user(GtkWindow* window) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // GtkAlertDialog needs GTK 4.10; Debian 12 has 4.8.
    GtkWidget* dialog = gtk_message_dialog_new(window, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "放弃未保存的修改？");
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "编辑器里有尚未保存的内容，关闭窗口会丢失这些修改。");
    gtk_window_set_title(GTK_WINDOW(dialog), kDialogTitle);
    // Alt+E and Alt+D as in the desktop's own dialogs; Escape and Enter keep editing.
    gtk_dialog_add_button(GTK_DIALOG(dialog), "继续编辑(_E)", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "放弃(_D)", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                         auto* w = GTK_WINDOW(data);
                         gtk_window_destroy(GTK_WINDOW(d));
                         // Choosing to keep editing clears asking, so the next close asks the page
                         // again.
                         if (response == GTK_RESPONSE_ACCEPT) close_now(w);
                         else guard_of(w)->asking = false;
                     }),
                     window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_present(GTK_WINDOW(dialog));
}

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
    auto* window = GTK_WINDOW(data);
    CloseGuard* guard = guard_of(window);
    g_autoptr(GError) error = nullptr;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    // Already closed when the page took too long.
    if (guard != nullptr && guard->asking && guard->timeout != 0) {
        // The answer came in time, so the timer is removed and cannot close the window as well.
        g_source_remove(guard->timeout);
        guard->timeout = 0;
        // Anything but a boolean true, errors included, counts as nothing unsaved.
        const bool unsaved = value != nullptr && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        g_debug("closing: the page has %s%s%s", unsaved ? "unsaved changes" : "nothing unsaved",
                error != nullptr ? ", it says: " : "", error != nullptr ? error->message : "");
        if (unsaved) ask_user(window);
        else close_now(window);
    }
    // Drops the reference taken in on_close_request, which kept the window alive for this
    // callback.
    g_object_unref(window);
}

gboolean on_close_request(GtkWindow* window, gpointer) {
    CloseGuard* guard = guard_of(window);
    if (guard->allowed) return FALSE;
    // A close while the question is still open is swallowed rather than asked twice.
    if (guard->asking) return TRUE;
    guard->asking = true;
    webkit_web_view_evaluate_javascript(guard->view, kQuestion, -1, nullptr, nullptr, nullptr, on_answer,
                                        g_object_ref(window));
    // After kAnswerTimeoutMs (2000 ms) with no answer, the window closes. timeout is zeroed first,
    // so a late on_answer then does nothing.
    guard->timeout = g_timeout_add(kAnswerTimeoutMs, +[](gpointer data) -> gboolean {
        auto* w = GTK_WINDOW(data);
        guard_of(w)->timeout = 0;
        close_now(w);
        return G_SOURCE_REMOVE;
    }, window);
    return TRUE;
}

}  // namespace

void ask_before_closing(GtkWindow* window, WebKitWebView* view) {
    g_object_set_data_full(G_OBJECT(window), kGuardKey, new CloseGuard{view}, [](gpointer guard) {
        auto* g = static_cast<CloseGuard*>(guard);
        // A timer still pending is removed so it never fires on a freed guard.
        if (g->timeout != 0) g_source_remove(g->timeout);
        delete g;
    });
    g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), nullptr);
}

}  // namespace stowage::shell
