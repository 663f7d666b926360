// stowage-driver --data-dir DIR
// Opens DIR/stowage.db as the program's start-up does, then answers one JSON
// line per input line: {"cmd": NAME, "args": OBJECT} -> {"ok":RESULT} | {"error":TEXT}.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/app_state.hpp"
#include "core/call_message.hpp"
#include "core/startup.hpp"
#include "tools/driver/line_reader.hpp"

namespace {

int usage() {
    std::fputs("usage: stowage-driver --data-dir DIR\n", stderr);
    return 2;
}

// Written in pieces: a list's reply can be tens of megabytes, not worth a copy.
// False when the answer could not be written whole (a full disk, a closed
// pipe): whoever reads would see a line cut short, so the driver stops.
bool answer_line(const stowage::Reply& reply) {
    for (std::string_view piece : {stowage::reply_head(reply), std::string_view(reply.json), stowage::kReplyTail})
        if (std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) return false;
    return std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc) dir = argv[++i];
        else if (arg.starts_with("--data-dir=")) dir = std::string(arg.substr(11));
        else return usage();
    }
    if (dir.empty()) return usage();

    auto state = stowage::open_state(dir);
    if (!state) {
        std::fprintf(stderr, "%s\n", state.error().c_str());
        return 1;
    }

    stowage::driver::LineReader lines(STDIN_FILENO);
    std::string_view line;
    while (lines.next(line)) {
        if (!answer_line(stowage::answer_call(**state, line))) {
            std::perror("stowage-driver: cannot write the answer");
            return 1;
        }
    }
    return 0;
}
