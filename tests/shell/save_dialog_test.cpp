// A page's download in a real WebKitGTK web view (run under Xvfb): the save
// dialog it opens, the file it writes, and what the page is told.

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/gtk/downloads.hpp"
#include "shell/gtk/page_scheme.hpp"

namespace stowage::shell {
namespace {

namespace fs = std::filesystem;

// The same characters the Blob in start_export holds once its JavaScript escapes are read, so the
// saved file can be compared byte for byte.
const char* kText = "{\n  \"items\": []\n}";

// One GTK window, web view and loaded page are built once and shared by every test in the suite;
// each test gets only its own temporary folder. Nothing here runs a GTK main loop, so every wait
// goes through spin_until, which pumps the default context by hand.
class SaveDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // gtk_init_check fails when no display is reachable; the ASSERT then ends SetUpTestSuite
        // before any widget is made.
        ASSERT_TRUE(gtk_init_check());
        WebKitWebContext* context = webkit_web_context_get_default();
        // parked_ is a static member, so the address handed over stays valid for the whole run.
        register_page_scheme(context, &parked_);
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
        window_ = gtk_window_new();
        gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
        gtk_window_present(GTK_WINDOW(window_));
        // Installed before the page loads, so the first export already goes through the save
        // dialog that wait_for_dialog looks for.
        save_downloads_with_dialog(view_, GTK_WINDOW(window_));
        // Counts each download that ends, whatever its outcome; the cancel test waits on this
        // because a cancelled export leaves no file and no page answer to wait on. The lambdas
        // capture nothing, so the unary + turns them into plain function pointers for G_CALLBACK.
        g_signal_connect(webkit_web_view_get_network_session(view_), "download-started",
                         G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* d, gpointer) {
                             g_signal_connect(d, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer) {
                                                  ++finished_;
                                              }),
                                              nullptr);
                         }),
                         nullptr);
        // loaded lives on this stack frame, so the handler that writes through its address is
        // disconnected by that same address before the frame returns.
        bool loaded = false;
        g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer done) {
                             if (e == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                         }),
                         &loaded);
        webkit_web_view_load_uri(view_, kPageUri);
        // The load only makes progress while the main context is pumped, which spin_until does.
        ASSERT_TRUE(spin_until([&] { return loaded; })) << "the page did not load";
        g_signal_handlers_disconnect_by_data(view_, &loaded);
    }

    void SetUp() override {
        // mkdtemp rewrites the six X characters inside tmpl's own buffer, hence data() rather than
        // c_str(); folder_ copies the result before tmpl is destroyed.
        std::string tmpl = (fs::temp_directory_path() / "stowage-save-XXXXXX").string();
        folder_ = mkdtemp(tmpl.data());
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Runs one non-blocking main-loop iteration at a time, sleeping 1 ms whenever nothing was
    // ready, until done() holds or the deadline passes; the default of 20 seconds puts the
    // deadline 20,000,000 microseconds ahead. The final done() call is the verdict, so a condition
    // met right at the deadline still counts.
    template <typename Done>
    static bool spin_until(Done done, int seconds = 20) {
        const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
        while (!done() && g_get_monotonic_time() < deadline)
            if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
        return done();
    }

    // No callback is given, so the script's result and any error are dropped; answers come back
    // only through window.outcome.
    static void run_js(const char* body) {
        webkit_web_view_call_async_javascript_function(view_, body, -1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr);
    }

    // The page's export, as the settings page does it; the window's answer is kept in window.outcome.
    static void start_export() {
        // outcome is reset to null and the listener fires once, so each test sees only the answer
        // to its own export, stored as a JSON string.
        run_js(
            "window.outcome = null;"
            "window.addEventListener('stowage-download', (e) => { window.outcome = JSON.stringify(e.detail); },"
            "  {once: true});"
            "const url = URL.createObjectURL(new Blob([\"{\\n  \\\"items\\\": []\\n}\"], {type: 'application/json'}));"
            "const link = document.createElement('a');"
            "link.href = url; link.download = 'items_export.json'; link.click();"
            "URL.revokeObjectURL(url);");
    }

    // Re-reads GTK's toplevel list on every iteration, because the dialog appears only some time
    // after the page's click; returns null if no visible file chooser shows up within the default
    // 20 seconds.
    static GtkFileChooser* wait_for_dialog() {
        GtkFileChooser* found = nullptr;
        spin_until([&] {
            GListModel* windows = gtk_window_get_toplevels();
            for (guint i = 0; i < g_list_model_get_n_items(windows) && !found; ++i) {
                g_autoptr(GObject) w = G_OBJECT(g_list_model_get_item(windows, i));
                if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(GTK_WIDGET(w))) found = GTK_FILE_CHOOSER(w);
            }
            return found != nullptr;
        });
        return found;
    }

    // The folder the dialog shows, once it has loaded one.
    static std::string folder_of(GtkFileChooser* dialog, const std::string& awaited = "") {
        std::string path;
        // The chooser fills in its folder asynchronously, so this polls for up to 5 seconds; with
        // awaited empty any folder ends the wait, otherwise only that exact path. On timeout the
        // last path read is returned, so the caller's comparison shows the actual value.
        spin_until([&] {
            g_autoptr(GFile) folder = gtk_file_chooser_get_current_folder(dialog);
            if (!folder) return false;
            g_autofree char* p = g_file_get_path(folder);
            path = p ? p : "";
            return awaited.empty() || path == awaited;
        }, 5);
        return path;
    }

    // Asks the page for window.outcome and pumps the main loop until the evaluation callback sets
    // done.
    static std::string page_outcome() {
        std::string out;
        bool done = false;
        struct Wait {
            std::string* out;
            bool* done;
        } wait{&out, &done};
        webkit_web_view_evaluate_javascript(
            view_, "window.outcome", -1, nullptr, nullptr, nullptr,
            +[](GObject* source, GAsyncResult* result, gpointer data) {
                auto* w = static_cast<Wait*>(data);
                g_autoptr(JSCValue) value =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                // Before the page is told, outcome is null, which is not a string, so out stays
                // empty; the first test's wait relies on exactly that.
                if (value && jsc_value_is_string(value)) {
                    g_autofree char* s = jsc_value_to_string(value);
                    *w->out = s;
                }
                *w->done = true;
            },
            &wait);
        spin_until([&] { return done; });
        return out;
    }

    static inline ParkedAnswers parked_;
    static inline WebKitWebView* view_ = nullptr;
    static inline GtkWidget* window_ = nullptr;
    // Never reset between tests; a test compares against the count it read before starting its own
    // export.
    static inline int finished_ = 0;
    fs::path folder_;
};

// Read in binary so the bytes compare exactly; a file that cannot be opened reads as an empty
// string.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SaveDialogTest, ProposesTheNameInTheDownloadFolderAndWritesWhereTheUserChose) {
    start_export();
    GtkFileChooser* dialog = wait_for_dialog();
    ASSERT_TRUE(dialog) << "no save dialog appeared";
    EXPECT_EQ(gtk_file_chooser_get_action(dialog), GTK_FILE_CHOOSER_ACTION_SAVE);
    g_autofree char* name = gtk_file_chooser_get_current_name(dialog);
    EXPECT_STREQ(name, "items_export.json");
    // When no download folder is configured this is null, and the dialog is expected to show the
    // home folder instead.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    EXPECT_EQ(folder_of(dialog), downloads ? downloads : g_get_home_dir());

    g_autoptr(GFile) folder = g_file_new_for_path(folder_.c_str());
    // Moves the save into the per-test folder, which TearDown removes.
    gtk_file_chooser_set_current_folder(dialog, folder, nullptr);
    // Waits until the chooser really shows the new folder before naming the file and accepting, so
    // the answer cannot carry the old folder.
    ASSERT_EQ(folder_of(dialog, folder_.string()), folder_.string());
    // A non-ASCII name checks that the chosen path reaches the disk and the page unchanged.
    gtk_file_chooser_set_current_name(dialog, "导出.json");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

    const fs::path target = folder_ / "导出.json";

    ASSERT_TRUE(spin_until([&] { return !page_outcome().empty(); })) << "the page was not told";
    // The expected JSON is built by plain concatenation, which matches only while the path holds
    // no character JSON.stringify would escape.
    EXPECT_EQ(page_outcome(), "{\"path\":\"" + target.string() + "\"}");
    EXPECT_EQ(read(target), kText);
    int files = 0;
    // void(e) marks the loop variable as used; each entry adds 1.
    for (const auto& e : fs::directory_iterator(folder_)) files += (void(e), 1);
    EXPECT_EQ(files, 1);  // no temporary file left beside it
}

TEST_F(SaveDialogTest, CancellingWritesNothingAndSaysNothing) {
    const int before = finished_;
    start_export();
    GtkFileChooser* dialog = wait_for_dialog();
    ASSERT_TRUE(dialog) << "no save dialog appeared";
    g_autoptr(GFile) folder = g_file_new_for_path(folder_.c_str());
    gtk_file_chooser_set_current_folder(dialog, folder, nullptr);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);

    // A cancelled download must still emit finished, or this wait runs out after 20 seconds.
    ASSERT_TRUE(spin_until([&] { return finished_ > before; })) << "the download never ended";
    EXPECT_TRUE(fs::is_empty(folder_));
    // The listener never fired, so outcome is still null and reads back as empty.
    EXPECT_EQ(page_outcome(), "");
}

}  // namespace
}  // namespace stowage::shell
