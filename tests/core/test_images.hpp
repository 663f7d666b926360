#pragma once
// Small pictures made on the spot with libvips, so that no sample file is
// committed, and a PDF written out by hand.

#include <vips/vips.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace stowage::testing {

// A picture `width` x `height` in one colour decided by `seed`, with an
// orientation recorded as a camera records it (1: upright).
enum class Format { Jpeg, Png, Webp, Gif };

inline std::string make_image(Format format, int width, int height, int seed = 0, int orientation = 1) {
    static const bool started = VIPS_INIT("tests") == 0;
    if (!started) throw std::runtime_error("vips did not start");
    VipsImage* black = nullptr;
    VipsImage* image = nullptr;
    const double shift[] = {double(seed * 53 % 256), double(seed * 29 / 256 % 256), 40.0};
    const double one[] = {1, 1, 1};
    if (vips_black(&black, width, height, "bands", 3, nullptr) ||
        vips_linear(black, &image, one, shift, 3, "uchar", TRUE, nullptr))
        throw std::runtime_error(vips_error_buffer());
    g_object_unref(black);
    if (orientation != 1) vips_image_set_int(image, "orientation", orientation);
    void* out = nullptr;
    std::size_t size = 0;
    int rc = 0;
    switch (format) {
        case Format::Jpeg: rc = vips_jpegsave_buffer(image, &out, &size, nullptr); break;
        case Format::Png: rc = vips_pngsave_buffer(image, &out, &size, nullptr); break;
        case Format::Webp: rc = vips_webpsave_buffer(image, &out, &size, nullptr); break;
        case Format::Gif: rc = vips_gifsave_buffer(image, &out, &size, nullptr); break;
    }
    g_object_unref(image);
    if (rc) throw std::runtime_error(vips_error_buffer());
    std::string bytes(static_cast<const char*>(out), size);
    g_free(out);
    return bytes;
}

// HEIC needs an HEVC encoder, whose library leaks as it is used: the one made
// beforehand is a fixture (tests/fixtures/files), 64 x 32.
inline std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(STOWAGE_FIXTURES) + "/files/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A one-page PDF of 200 x 100 points with a filled rectangle; the offsets of
// its cross-reference table are worked out as it is written.
inline std::string make_pdf() {
    std::string pdf = "%PDF-1.4\n";
    std::string xref = "xref\n0 5\n0000000000 65535 f \n";
    const char* objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
        "<< /Length 27 >>\nstream\n0 0 1 rg 20 20 160 60 re f\nendstream",
    };
    for (int i = 0; i < 4; ++i) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "%010zu 00000 n \n", pdf.size());
        xref += offset;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t start = pdf.size();
    pdf += xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) + "\n%%EOF\n";
    return pdf;
}

}  // namespace stowage::testing
