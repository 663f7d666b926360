/*
 * Opens `from` with poppler and redraws each page through poppler's print path onto one cairo PDF
 * surface that writes `to`. The surface is made at the first page's size and resized for each
 * later page, and the document's title is copied onto it. Failures come back as text: the read
 * error, a PDF with no pages, or cairo's status.
 */
#include "shell/gtk/pdf_rewrite.hpp"

#include <cairo-pdf.h>
#include <poppler.h>

#include <memory>

#include "shell/gtk/gobject_ptr.hpp"

namespace stowage::shell {
namespace {

// Deleters let the surface and context be freed on every return path.
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

}  // namespace

std::expected<void, std::string> rewrite_pdf(const std::filesystem::path& from, const std::filesystem::path& to) {
    GError* raw = nullptr;
    GCharPtr uri(g_filename_to_uri(from.c_str(), nullptr, &raw));
    // A failed URI conversion leaves its error in `raw` and the document null, so one branch
    // reports either failure.
    GObjectPtr<PopplerDocument> document(uri ? poppler_document_new_from_file(uri.get(), nullptr, &raw) : nullptr);
    if (!document) {
        GErrorPtr error(raw);
        return std::unexpected(std::string(error ? error->message : "无法读取 PDF"));
    }
    const int pages = poppler_document_get_n_pages(document.get());
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> out;
    std::unique_ptr<cairo_t, ContextDestroy> cr;
    for (int i = 0; i < pages; ++i) {
        GObjectPtr<PopplerPage> page(poppler_document_get_page(document.get(), i));
        double width = 0, height = 0;
        poppler_page_get_size(page.get(), &width, &height);
        // The surface is created only here because cairo needs a first page size; later pages set
        // theirs before drawing.
        if (!out) {
            out.reset(cairo_pdf_surface_create(to.c_str(), width, height));
            cr.reset(cairo_create(out.get()));
            GCharPtr title(poppler_document_get_title(document.get()));
            if (title) cairo_pdf_surface_set_metadata(out.get(), CAIRO_PDF_METADATA_TITLE, title.get());
        } else {
            cairo_pdf_surface_set_size(out.get(), width, height);
        }
        // As for printing: the text keeps its characters, the pictures their own encoding.
        poppler_page_render_for_printing(page.get(), cr.get());
        cairo_show_page(cr.get());
    }
    // With zero pages no surface was ever made, so nothing was written to `to`.
    if (!out) return std::unexpected(std::string("PDF 没有页面"));
    // The context goes first; finishing then flushes the file, and the status afterwards reports
    // any error from writing it.
    cr.reset();
    cairo_surface_finish(out.get());
    if (cairo_surface_status(out.get()) != CAIRO_STATUS_SUCCESS)
        return std::unexpected(std::string(cairo_status_to_string(cairo_surface_status(out.get()))));
    return {};
}

}  // namespace stowage::shell
