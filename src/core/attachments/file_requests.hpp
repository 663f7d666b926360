#pragma once
// The file bytes the page sends and fetches, as plain HTTP-like exchanges, so
// that the window's scheme and the devserver answer them alike:
//   POST /files/upload?name=<percent-encoded name>   body: the file's bytes
//   GET  /files/<id>/thumb?px=<longest side>          a JPEG or PNG picture
//   GET  /files/<id>/original                         the bytes as they came
//   GET  /files/export.zip                            the export with files (attachments/bundle.hpp)
//   POST /files/import                                body: such a ZIP; the answer an envelope
// Refused while locked (403) and for an unknown id (404).

#include <optional>
#include <string>
#include <string_view>

namespace stowage {

struct AppState;

inline constexpr std::string_view kFilesPrefix = "/files/";
inline bool is_file_request(std::string_view path) { return path.starts_with(kFilesPrefix); }

struct FileAnswer {
    unsigned status = 200;
    std::string content_type;
    std::string body;
    // Instead of `body`, when not -1: a memory-backed file to send from its
    // start, which the receiver closes. Only the export answers so.
    int body_fd = -1;
    // For a download: the file name the save dialog proposes.
    std::string download_name;
};

// How much of a body the transports read before they stop: a file's limit
// and a little, or an import's.
std::size_t max_body_bytes(std::string_view path);

// `path` and `query` as they came, still percent-encoded.
FileAnswer answer_file_request(AppState& state, std::string_view method, std::string_view path, std::string_view query,
                               std::string_view body);

// The value of `key` in a query, percent-decoded ("+" is a space); nullopt
// when absent or badly encoded.
std::optional<std::string> query_value(std::string_view query, std::string_view key);

}  // namespace stowage
