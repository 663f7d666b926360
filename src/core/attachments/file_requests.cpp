/*
 * Routes /files/ requests to the file service and the bundle code, and turns each result into a
 * FileAnswer with a status, a content type and either a body or a memory file descriptor. The part
 * after the prefix is matched first against the exact names upload, import and export.zip, then
 * split as <id>/original or <id>/thumb. Uploads and imports answer a JSON envelope built by
 * format_reply, served bytes go back raw with their media type, and failures answer plain text.
 * Only the query values that are looked up are ever decoded.
 */
#include "core/attachments/file_requests.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <charconv>
#include <ctime>

#include "core/app_state.hpp"
#include "core/attachments/bundle.hpp"
#include "core/attachments/file_service.hpp"
#include "core/call_message.hpp"
#include "core/dispatch.hpp"
#include "core/json_writer.hpp"

namespace stowage {

namespace {

constexpr std::string_view kJson = "application/json; charset=utf-8";
constexpr std::string_view kText = "text/plain; charset=utf-8";

// Gives the value of one hex digit of either case, or -1, which percent_decoded treats as bad
// encoding.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form-style: '+' becomes a space and %XY becomes one byte, so "a%2Fb+c" gives "a/b c". A
// '%' that lacks two following hex digits, as in "%2", fails the whole value.
std::optional<std::string> percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] != '%') {
            out.push_back(text[i]);
        } else {
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        }
    }
    return out;
}

FileAnswer text_answer(unsigned status, std::string_view text) {
    return {status, std::string(kText), std::string(text), -1, {}};
}

// Only AppLocked and NotFound get their own status; every other error kind is reported as 500.
unsigned status_of(const AppError& error) {
    switch (error.kind()) {
        case AppError::Kind::AppLocked: return 403;
        case AppError::Kind::NotFound: return 404;
        default: return 500;
    }
}

// On success the value's JSON is written; on failure the error's display text is written as a JSON
// string. Failures keep ok_status too, except AppLocked, which gets 403, so other errors are told
// apart by the envelope, not by the status.
template <typename T>
FileAnswer envelope(const Result<T>& result, unsigned ok_status = 200) {
    Reply reply{result.has_value(), {}};
    if (result) {
        JsonWriter w(reply.json);
        write_json(w, *result);
    } else {
        reply.json = json_string(result.error().display());
    }
    const unsigned status = !result && result.error().kind() == AppError::Kind::AppLocked ? 403 : ok_status;
    return {status, std::string(kJson), format_reply(reply), -1, {}};
}

// Written into memory, not a file: the archive holds every photo in clear.
FileAnswer export_zip(AppState& state) {
    // While locked, this refuses before anything is created.
    if (auto open = state.lock_state.require_unlocked(); !open) return text_answer(403, open.error().display());
    // An anonymous memory file, closed on exec; the name is only a label.
    const int fd = ::memfd_create("cubbyhold-export", MFD_CLOEXEC);
    if (fd < 0) return text_answer(500, "无法导出: 内存不足");
    // On failure the descriptor is closed here. On success it is handed over in the answer, and
    // the receiver closes it.
    if (auto written = write_bundle(state, fd); !written) {
        ::close(fd);
        return text_answer(500, written.error().display());
    }
    ::lseek(fd, 0, SEEK_SET);
    char day[16];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The local date, written as year, month and day with no separators, goes into the proposed
    // download name.
    std::strftime(day, sizeof day, "%Y%m%d", &tm);
    FileAnswer answer{200, "application/zip", {}, fd, std::string("cubbyhold-全部-") + day + ".zip"};
    return answer;
}

// Errors take their status from status_of; on success the bytes and the media type are moved into
// the answer.
FileAnswer served(Result<ServedBytes> bytes) {
    if (!bytes) return text_answer(status_of(bytes.error()), bytes.error().display());
    return {200, std::move(bytes->media_type), std::move(bytes->bytes), -1, {}};
}

}  // namespace

// Only the import path gets the archive limit. Every other path gets one byte over the file limit,
// so an upload that is too large is still read far enough for add_file's size check to refuse it.
std::size_t max_body_bytes(std::string_view path) {
    return path == "/files/import" ? kMaxBundleZipBytes : kMaxFileBytes + 1;
}

// Splits on '&' and compares the still-encoded key before '=' with `key`. The first match wins and
// a later duplicate is ignored. A matching key with no '=' yields an empty string, not nullopt.
std::optional<std::string> query_value(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) != key) continue;
        return percent_decoded(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    }
    return std::nullopt;
}

FileAnswer answer_file_request(AppState& state, std::string_view method, std::string_view path, std::string_view query,
                               std::string_view body) {
    // Paths outside /files/ also get 404 here.
    if (!is_file_request(path)) return text_answer(404, "not found");
    const std::string_view rest = path.substr(kFilesPrefix.size());
    if (rest == "upload") {
        if (method != "POST") return text_answer(405, "POST only");
        // A missing or badly encoded name becomes empty, which add_file's name cleaning turns into
        // its default name.
        return envelope(add_file(state, query_value(query, "name").value_or(""), body));
    }
    if (rest == "import") {
        if (method != "POST") return text_answer(405, "POST only");
        return envelope(import_bundle(state, body));
    }
    if (rest == "export.zip") {
        if (method != "GET") return text_answer(405, "GET only");
        return export_zip(state);
    }
    // Everything past the three fixed names is a read; HEAD passes and is answered here just as
    // GET is.
    if (method != "GET" && method != "HEAD") return text_answer(405, "GET only");
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return text_answer(404, "not found");
    // The id is passed on as given; the database lookup and the store's form check decide whether
    // it exists.
    const std::string id(rest.substr(0, slash));
    // What follows the first slash must be exactly original or thumb, so id/thumb/x falls through
    // to 404.
    const std::string_view what = rest.substr(slash + 1);
    if (what == "original") return served(file_original(state, id));
    if (what == "thumb") {
        int px = kStoredThumbPx;
        if (const auto text = query_value(query, "px")) {
            // px must be a whole decimal int with nothing after it, such as "256". "256px" or a
            // value that overflows gives 400. Range clamping happens later, in file_thumbnail.
            const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), px);
            if (ec != std::errc() || end != text->data() + text->size()) return text_answer(400, "bad px");
        }
        return served(file_thumbnail(state, id, px));
    }
    return text_answer(404, "not found");
}

}  // namespace stowage
