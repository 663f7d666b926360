// stowage-driver --data-dir DIR
// Opens DIR/stowage.db as the program's start-up does, then answers one JSON
// line per input line: {"cmd": NAME, "args": OBJECT} -> {"ok":RESULT} | {"error":TEXT}.

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/dispatch.hpp"
#include "core/json_writer.hpp"
#include "core/startup.hpp"

namespace {

int usage() {
    std::fputs("usage: stowage-driver --data-dir DIR\n", stderr);
    return 2;
}

void answer(const stowage::Reply& reply) {
    std::fputs(reply.ok ? "{\"ok\":" : "{\"error\":", stdout);
    std::fwrite(reply.json.data(), 1, reply.json.size(), stdout);
    std::fputs("}\n", stdout);
    std::fflush(stdout);
}

stowage::Reply bad_line(std::string_view why) { return {false, stowage::json_string(why)}; }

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

    std::string line;
    while (std::getline(std::cin, line)) {
        auto request = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
        if (request.is_discarded() || !request.is_object()) {
            answer(bad_line("输入行不是 JSON 对象"));
            continue;
        }
        const auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) {
            answer(bad_line("输入行缺少字符串 cmd"));
            continue;
        }
        std::string args = "{}";
        if (const auto a = request.find("args"); a != request.end() && !a->is_null()) args = a->dump();
        answer(stowage::dispatch(**state, cmd->get<std::string>(), args));
    }
    return 0;
}
