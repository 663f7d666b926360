/*
 * Saves downloads from one web view to a file the user picks, without ever leaving a half-written
 * file under the chosen name. On download-started a SaveJob is attached to the download.
 * decide-destination opens a native save dialog, whose response makes an empty temporary file
 * beside the target and points the download at it. When the download finishes, the temporary file
 * is synced and renamed over the target, or removed on failure. The page hears the outcome through
 * a window event.
 */
#include "shell/gtk/downloads.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "shell/gtk/gobject_ptr.hpp"

namespace stowage::shell {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> make_temp_beside(const fs::path& target) {
    // For /home/u/list.json the pattern is /home/u/.list.json.XXXXXX: hidden, and in the same
    // folder, so the later rename stays within one file system.
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return std::unexpected(std::generic_category().message(errno));
    // Only the name is kept; the download writes the file itself.
    close(fd);
    return fs::path(pattern);
}

std::expected<void, std::string> move_into_place(const fs::path& temp, const fs::path& target) {
    // The data reaches the disk before the name does: a crash leaves the old
    // file or the new one, never a short one.
    const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    // errno is saved now, because close may change it before the message is built.
    const int sync_errno = errno;
    if (fd >= 0) close(fd);
    if (!synced || rename(temp.c_str(), target.c_str()) != 0) {
        // The cause is the open's or fsync's error when syncing failed, otherwise the rename's;
        // the temporary file is removed either way.
        const std::string cause = std::generic_category().message(synced ? errno : sync_errno);
        unlink(temp.c_str());
        return std::unexpected(cause);
    }
    return {};
}

namespace {

// One download from the dialog to its end. Owned by the download's signal
// handlers: freed when "finished" has run.
struct SaveJob {
    WebKitWebView* view;
    GtkWindow* parent;
    fs::path temp;
    fs::path target;
    std::string error;
    // Set when the download ends as cancelled by the user, which includes the cancels made in
    // on_dialog_response.
    bool cancelled = false;
};

void tell_page(WebKitWebView* view, const char* key, const std::string& value) {
    // The value travels as an argument, never as script text.
    GVariantBuilder detail;
    g_variant_builder_init(&detail, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&detail, "{sv}", key, g_variant_new_string(value.c_str()));
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&args, "{sv}", "detail", g_variant_builder_end(&detail));
    g_variant_builder_add(&args, "{sv}", "name", g_variant_new_string(kDownloadEvent));
    webkit_web_view_call_async_javascript_function(
        view, "window.dispatchEvent(new CustomEvent(name, {detail}));", -1, g_variant_builder_end(&args), nullptr,
        nullptr, nullptr, nullptr, nullptr);
}

void on_failed(WebKitDownload*, GError* error, gpointer data) {
    auto* job = static_cast<SaveJob*>(data);
    // Any other failure keeps its message for the page.
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) job->cancelled = true;
    else job->error = error->message;
}

void on_finished(WebKitDownload* download, gpointer data) {
    std::unique_ptr<SaveJob> job(static_cast<SaveJob*>(data));
    // Disconnects every handler carrying this job, so no later signal reaches the freed job.
    g_signal_handlers_disconnect_by_data(download, data);
    if (job->error.empty() && !job->cancelled) {
        auto moved = move_into_place(job->temp, job->target);
        if (moved) return tell_page(job->view, "path", job->target.string());
        job->error = moved.error();
    } else if (!job->temp.empty()) {
        unlink(job->temp.c_str());
    }
    // A cancelled dialog wrote nothing and says nothing.
    if (!job->error.empty()) tell_page(job->view, "error", "导出失败: " + job->error);
}

void on_dialog_response(GtkNativeDialog* dialog, int response, gpointer data) {
    GObjectPtr<GtkNativeDialog> owned(dialog);
    GObjectPtr<WebKitDownload> download(WEBKIT_DOWNLOAD(data));
    // The job was attached to the download in on_decide_destination.
    auto* job = static_cast<SaveJob*>(g_object_get_data(G_OBJECT(download.get()), "stowage-save-job"));
    GObjectPtr<GFile> file(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))
                                                           : nullptr);
    GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
    // When no file was chosen, or the file has no local path, the cancel ends the download as
    // cancelled; on_finished then removes nothing and tells the page nothing.
    if (!path) return webkit_download_cancel(download.get());

    job->target = path.get();
    auto temp = make_temp_beside(job->target);
    if (!temp) {
        job->error = temp.error();
        // The error is set before cancelling, so on_finished reports it even though the download
        // ends as cancelled.
        return webkit_download_cancel(download.get());
    }
    job->temp = *temp;
    // The temporary file is ours and empty; the dialog has asked about the target.
    webkit_download_set_allow_overwrite(download.get(), TRUE);
    webkit_download_set_destination(download.get(), job->temp.c_str());
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer data) {
    auto* job = static_cast<SaveJob*>(data);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new("导出数据", job->parent, GTK_FILE_CHOOSER_ACTION_SAVE,
                                                               "保存", "取消");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The dialog starts in the user's download folder, or in the home folder when there is none.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    GObjectPtr<GFile> folder(g_file_new_for_path(downloads ? downloads : g_get_home_dir()));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.get(), nullptr);
    // A missing or empty suggestion falls back to "download".
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested && *suggested ? suggested : "download");
    g_object_set_data(G_OBJECT(download), "stowage-save-job", job);
    // The download is referenced for the dialog's callback, which releases it.
    g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), g_object_ref(download));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return TRUE;  // the destination follows from the dialog
}

struct Target {
    WebKitWebView* view;
    GtkWindow* parent;
};

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
    const auto* target = static_cast<const Target*>(data);
    // Downloads from other views sharing the network session are left alone.
    if (webkit_download_get_web_view(download) != target->view) return;
    auto* job = new SaveJob{target->view, target->parent, {}, {}, {}, false};
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), job);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), job);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), job);
}

}  // namespace

void save_downloads_with_dialog(WebKitWebView* view, GtkWindow* parent) {
    // Lives as long as the view's signal connection, which is the process.
    auto* target = new Target{view, parent};
    // The Target is deleted when this signal connection is destroyed.
    g_signal_connect_data(webkit_web_view_get_network_session(view), "download-started",
                          G_CALLBACK(on_download_started), target,
                          [](gpointer d, GClosure*) { delete static_cast<Target*>(d); }, GConnectFlags{});
}

}  // namespace stowage::shell
