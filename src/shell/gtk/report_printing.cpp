#include "shell/gtk/report_printing.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "core/json_writer.hpp"
#include "core/utf8.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/pdf_rewrite.hpp"

namespace stowage::shell {
namespace {

namespace fs = std::filesystem;

enum class Mode { Pdf, Paper };

// One print from the dialog to its end; freed once `done` has run.
struct PrintJob {
    GObjectPtr<WebKitWebView> view;
    std::function<void(Reply)> done;
    Mode mode = Mode::Pdf;
    std::string file_name;
    fs::path temp;
    fs::path target;
    std::string error;  // the operation's, when it failed
};

Reply failure(const std::string& text) { return {false, json_string(replace_invalid_utf8(text))}; }

void finish(std::unique_ptr<PrintJob> job, Reply reply) {
    auto done = std::move(job->done);
    job.reset();
    done(std::move(reply));
}

Reply saved_at(const fs::path& path) {
    std::string out;
    JsonWriter w(out);
    w.object("path", replace_invalid_utf8(path.string()));
    return {true, out};
}

// A4 portrait with no margins: the page's sheets are A4 and hold their own.
GObjectPtr<GtkPageSetup> a4_page() {
    GObjectPtr<GtkPageSetup> setup(gtk_page_setup_new());
    GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
    gtk_page_setup_set_paper_size(setup.get(), a4);
    gtk_paper_size_free(a4);
    gtk_page_setup_set_orientation(setup.get(), GTK_PAGE_ORIENTATION_PORTRAIT);
    for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin, gtk_page_setup_set_left_margin,
                     gtk_page_setup_set_right_margin})
        set(setup.get(), 0, GTK_UNIT_MM);
    return setup;
}

void compact_then_place(std::unique_ptr<PrintJob> job);

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
    // "finished" follows and ends the job; the error is what it reports.
    static_cast<PrintJob*>(data)->error = error->message;
}

void on_finished(WebKitPrintOperation* operation, gpointer data) {
    std::unique_ptr<PrintJob> job(static_cast<PrintJob*>(data));
    g_signal_handlers_disconnect_by_data(operation, data);
    g_object_set_data(G_OBJECT(operation), "stowage-ended", GINT_TO_POINTER(1));
    g_object_unref(operation);
    if (job->mode == Mode::Paper) {
        // The reply is made before the job is handed on: the order in which
        // arguments are evaluated is not fixed.
        if (!job->error.empty()) {
            Reply reply = failure("打印失败: " + job->error);
            return finish(std::move(job), std::move(reply));
        }
        return finish(std::move(job), {true, R"({"path":null})"});
    }
    if (!job->error.empty()) {
        unlink(job->temp.c_str());
        Reply reply = failure("保存 PDF 失败: " + job->error);
        return finish(std::move(job), std::move(reply));
    }
    compact_then_place(std::move(job));
}

// WebKit's file is written again, smaller, beside the target on one of GIO's
// worker threads, so that the window keeps drawing through a long report;
// the smaller file then takes the target's name.
void compact_then_place(std::unique_ptr<PrintJob> job) {
    GObjectPtr<GTask> task(g_task_new(
        nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer) {
            auto* job = static_cast<PrintJob*>(g_task_get_task_data(G_TASK(result)));
            std::unique_ptr<PrintJob> owned(job);
            GError* raw = nullptr;
            const bool written = g_task_propagate_boolean(G_TASK(result), &raw);
            GErrorPtr error(raw);
            if (!written) return finish(std::move(owned), failure(std::string("保存 PDF 失败: ") + error->message));
            const fs::path target = owned->target;
            finish(std::move(owned), saved_at(target));
        },
        nullptr));
    g_task_set_task_data(task.get(), job.release(), nullptr);
    g_task_run_in_thread(task.get(), [](GTask* task, gpointer, gpointer data, GCancellable*) {
        const auto* job = static_cast<const PrintJob*>(data);
        auto fail = [task](const std::string& why) {
            g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", why.c_str());
        };
        auto compact = make_temp_beside(job->target);
        if (!compact) {
            unlink(job->temp.c_str());
            return fail(compact.error());
        }
        auto rewritten = rewrite_pdf(job->temp, *compact);
        unlink(job->temp.c_str());
        if (!rewritten) {
            unlink(compact->c_str());
            return fail(rewritten.error());
        }
        auto moved = move_into_place(*compact, job->target);
        if (!moved) return fail(moved.error());
        g_task_return_boolean(task, TRUE);
    });
}

WebKitPrintOperation* new_operation(PrintJob* job) {
    WebKitPrintOperation* operation = webkit_print_operation_new(job->view.get());
    webkit_print_operation_set_page_setup(operation, a4_page().get());
    g_signal_connect(operation, "failed", G_CALLBACK(on_failed), job);
    g_signal_connect(operation, "finished", G_CALLBACK(on_finished), job);
    return operation;
}

// Writes the PDF into a temporary file beside the one chosen, through GTK's
// file printer, which takes the file's name from the settings.
void print_to_file(std::unique_ptr<PrintJob> job) {
    auto temp = make_temp_beside(job->target);
    if (!temp) return finish(std::move(job), failure("保存 PDF 失败: " + temp.error()));
    job->temp = *temp;
    GCharPtr uri(g_filename_to_uri(job->temp.c_str(), nullptr, nullptr));
    GObjectPtr<GtkPrintSettings> settings(gtk_print_settings_new());
    // The file printer is named in the desktop's language, by GTK's own translation.
    gtk_print_settings_set_printer(settings.get(), g_dgettext("gtk40", "Print to File"));
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    gtk_print_settings_set_paper_size(settings.get(), gtk_page_setup_get_paper_size(a4_page().get()));
    g_debug("printing the report into %s", job->temp.c_str());
    PrintJob* owned = job.release();
    WebKitPrintOperation* operation = new_operation(owned);
    webkit_print_operation_set_print_settings(operation, settings.get());
    webkit_print_operation_print(operation);
}

void on_save_response(GtkNativeDialog* dialog, int response, gpointer data) {
    std::unique_ptr<PrintJob> job(static_cast<PrintJob*>(data));
    GObjectPtr<GtkNativeDialog> owned(dialog);
    GObjectPtr<GFile> file(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))
                                                           : nullptr);
    GCharPtr path(file ? g_file_get_path(file.get()) : nullptr);
    // A cancelled dialog writes nothing and says nothing.
    if (!path) return finish(std::move(job), {true, R"({"path":null})"});
    job->target = path.get();
    print_to_file(std::move(job));
}

void ask_where(std::unique_ptr<PrintJob> job) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(job->view.get()));
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        "保存为 PDF", GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    GObjectPtr<GFile> folder(g_file_new_for_path(documents ? documents : g_get_home_dir()));
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.get(), nullptr);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), job->file_name.c_str());
    GObjectPtr<GtkFileFilter> pdf(gtk_file_filter_new());
    gtk_file_filter_set_name(pdf.get(), "PDF 文档");
    gtk_file_filter_add_mime_type(pdf.get(), "application/pdf");
    gtk_file_filter_add_suffix(pdf.get(), "pdf");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), pdf.get());
    g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), job.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// GTK's print dialog, starting from A4; printing follows when the user confirms.
void print_on_paper(std::unique_ptr<PrintJob> job) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(job->view.get()));
    PrintJob* owned = job.release();
    // Held past the dialog, to see whether the operation ended on its own meanwhile.
    GObjectPtr<WebKitPrintOperation> operation(WEBKIT_PRINT_OPERATION(g_object_ref(new_operation(owned))));
    const WebKitPrintOperationResponse response =
        webkit_print_operation_run_dialog(operation.get(), GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr);
    // A cancelled dialog prints nothing; the job ends here unless the operation ended it.
    if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL &&
        !g_object_get_data(G_OBJECT(operation.get()), "stowage-ended"))
        on_finished(operation.get(), owned);
}

// A name for the proposed file: no folder in it, and a PDF's ending.
std::string plain_file_name(std::string name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") name = "物品清单.pdf";
    if (!name.ends_with(".pdf")) name += ".pdf";
    return name;
}

}  // namespace

void print_report(WebKitWebView* view, std::string_view args_json, std::function<void(Reply)> done) {
    const auto args = nlohmann::json::parse(args_json, nullptr, /*allow_exceptions=*/false);
    const auto text = [&args](const char* key) -> std::string {
        const auto it = args.is_object() ? args.find(key) : args.end();
        return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string mode = text("mode");
    if (mode != "pdf" && mode != "print") return done(failure("无法打印: 参数 mode 须为 pdf 或 print"));
    auto job = std::make_unique<PrintJob>();
    job->view.reset(WEBKIT_WEB_VIEW(g_object_ref(view)));
    job->done = std::move(done);
    job->mode = mode == "pdf" ? Mode::Pdf : Mode::Paper;
    job->file_name = plain_file_name(text("file_name"));
    if (job->mode == Mode::Pdf) return ask_where(std::move(job));
    print_on_paper(std::move(job));
}

}  // namespace stowage::shell
