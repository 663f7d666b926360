#include "core/dispatch.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/health.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/files/file_commands.hpp"
#include "core/lock_commands.hpp"

namespace stowage {

namespace {

using json = nlohmann::json;
// A handler's outcome: the result's JSON text, or the error text.
using Outcome = std::expected<std::string, std::string>;

Outcome failed(const AppError& e) { return std::unexpected(e.display()); }

// Result encoders, one per result shape of the command table.
Outcome encode(const Status& s) { return s ? Outcome("null") : failed(s.error()); }
Outcome encode(bool b) { return b ? "true" : "false"; }
Outcome encode(const Result<bool>& r) { return r ? encode(*r) : failed(r.error()); }

template <typename Record>
Outcome encode_record(const Record& record) {
    std::string out;
    JsonWriter w(out);
    write_json(w, record);
    return out;
}
Outcome encode(const Result<Item>& r) { return r ? encode_record(*r) : failed(r.error()); }
Outcome encode(const Result<DashboardStats>& r) { return r ? encode_record(*r) : failed(r.error()); }
Outcome encode(const Result<ImportSummary>& r) { return r ? encode_record(*r) : failed(r.error()); }
Outcome encode(const Result<BackupInfo>& r) { return r ? encode_record(*r) : failed(r.error()); }
Outcome encode(const Result<std::vector<BackupInfo>>& r) {
    if (!r) return failed(r.error());
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    for (const auto& info : *r) write_json(w, info);
    w.end_array();
    return out;
}
Outcome encode(const Result<AppSettings>& r) { return r ? encode_record(*r) : failed(r.error()); }
// A result that is JSON text already.
struct JsonText {
    std::string text;
};
Outcome encode(Result<JsonText>&& r) { return r ? Outcome(std::move(r->text)) : failed(r.error()); }

// The item list, written straight from the rows as they are stepped into the
// reply's own text; the export arrives already in its JSON-string form.
Result<JsonText> items_text(const Database& db, ItemsText form) {
    JsonText out;
    if (auto ok = db.write_items(out.text, form); !ok) return std::unexpected(ok.error());
    return out;
}

// Takes the command's one argument out of the argument object and decodes it;
// a missing or undecodable argument stops the call before any guard runs.
template <typename Decode>
auto argument(const json& args, std::string_view command, const char* key, Decode decode)
    -> std::expected<typename decltype(decode(args))::value_type, std::string> {
    const auto it = args.find(key);
    if (it == args.end()) return std::unexpected("命令 " + std::string(command) + " 缺少参数 " + key);
    if (is_duplicate_mark(*it))
        return std::unexpected("命令 " + std::string(command) + " 的参数 " + key + " 无效: duplicate field `" + key + "`");
    auto value = decode(*it);
    if (!value) return std::unexpected("命令 " + std::string(command) + " 的参数 " + key + " 无效: " + value.error());
    return std::move(*value);
}

// Runs `op` only while unlocked.
template <typename Op>
Outcome guarded(AppState& state, Op op) {
    if (auto key = state.data_key.require_unlocked(); !key) return failed(key.error());
    return encode(op());
}

struct Command {
    std::string_view name;
    Outcome (*run)(AppState& state, const json& args, std::string_view name);
};

constexpr std::array kCommands = {
    Command{"check_has_master_password",
            [](AppState& s, const json&, std::string_view) { return encode(s.db->has_master_key()); }},
    Command{"setup_master_password",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto password = argument(a, n, "password", decode_string);
                if (!password) return std::unexpected(password.error());
                return encode(setup_master_password(s, *password));
            }},
    Command{"unlock",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto password = argument(a, n, "password", decode_string);
                if (!password) return std::unexpected(password.error());
                auto unlocked = unlock(s, *password);
                if (unlocked) backup_if_due(s);
                return encode(unlocked);
            }},
    Command{"lock",
            [](AppState& s, const json&, std::string_view) {
                lock(s);
                return encode(Status{});
            }},
    Command{"is_unlocked", [](AppState& s, const json&, std::string_view) { return encode(is_unlocked(s)); }},
    Command{"create_item",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto req = argument(a, n, "req", decode_create_item_request);
                if (!req) return std::unexpected(req.error());
                return guarded(s, [&] { return s.db->create_item(*req); });
            }},
    Command{"get_items",
            [](AppState& s, const json&, std::string_view) { return guarded(s, [&] { return items_text(*s.db, ItemsText::List); }); }},
    Command{"update_item",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto req = argument(a, n, "req", decode_update_item_request);
                if (!req) return std::unexpected(req.error());
                return guarded(s, [&] { return s.db->update_item(*req); });
            }},
    Command{"delete_item",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto id = argument(a, n, "id", decode_string);
                if (!id) return std::unexpected(id.error());
                return guarded(s, [&] { return s.db->delete_item(*id); });
            }},
    Command{"get_dashboard",
            [](AppState& s, const json&, std::string_view) {
                return guarded(s, [&] { return s.db->get_dashboard(); });
            }},
    Command{"get_settings", [](AppState& s, const json&, std::string_view) { return encode(s.db->get_settings()); }},
    Command{"save_settings",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto settings = argument(a, n, "settings", decode_app_settings);
                if (!settings) return std::unexpected(settings.error());
                return encode(s.db->save_settings(*settings));
            }},
    Command{"export_data",
            [](AppState& s, const json&, std::string_view) {
                return guarded(s, [&] { return items_text(*s.db, ItemsText::ExportAsString); });
            }},
    Command{"wipe_all_data", [](AppState& s, const json&, std::string_view) { return encode(wipe_all_data(s)); }},
    Command{"import_data",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto text = argument(a, n, "text", decode_string);
                if (!text) return std::unexpected(text.error());
                return encode(import_data(s, *text));
            }},
    Command{"list_backups", [](AppState& s, const json&, std::string_view) { return encode(list_backups(s)); }},
    Command{"create_backup", [](AppState& s, const json&, std::string_view) { return encode(create_backup(s)); }},
    Command{"restore_backup",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto name = argument(a, n, "name", decode_string);
                if (!name) return std::unexpected(name.error());
                return encode(restore_backup(s, *name));
            }},
    Command{"reset_damaged_master_password",
            [](AppState& s, const json& a, std::string_view n) -> Outcome {
                auto password = argument(a, n, "password", decode_string);
                if (!password) return std::unexpected(password.error());
                // The password just typed at the unlock screen, when there was one.
                std::optional<std::string> current;
                if (a.contains("current") && !a["current"].is_null()) {
                    auto given = argument(a, n, "current", decode_string);
                    if (!given) return std::unexpected(given.error());
                    current = std::move(*given);
                }
                return encode(reset_damaged_master_password(s, *password, current));
            }},
    // Not one more encode() overload: libc++ 16 fails hard when it weighs a
    // Status against a Result of a record holding optionals.
    Command{"check_database",
            [](AppState& s, const json&, std::string_view) -> Outcome {
                auto health = check_database(*s.db);
                return health ? encode_record(*health) : failed(health.error());
            }},
};

Reply error_reply(std::string_view text) { return {false, json_string(text)}; }

const Command* find_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

Reply dispatch(AppState& state, std::string_view command, const nlohmann::json& args) {
    const Command* found = find_command(command);
    if (!found) return error_reply("未找到命令: " + std::string(command));
    if (!args.is_object()) return error_reply("命令 " + std::string(command) + " 的参数必须是 JSON 对象");

    try {
        Outcome outcome = found->run(state, args, command);
        return outcome ? Reply{true, std::move(*outcome)} : error_reply(outcome.error());
    } catch (const std::exception& e) {
        // Only allocation failure can get here; the page still gets its one answer.
        return error_reply(std::string("内部错误: ") + e.what());
    }
}

Reply dispatch(AppState& state, std::string_view command, std::string_view args_json) {
    if (!find_command(command)) return error_reply("未找到命令: " + std::string(command));
    if (args_json.empty()) return dispatch(state, command, json::object());
    auto args = read_json(args_json);
    if (!args) {
        if (args.error().kind == JsonReadError::Kind::Syntax)
            return error_reply("命令 " + std::string(command) + " 的参数必须是 JSON 对象");
        return error_reply("命令 " + std::string(command) + " 的参数无效: " + args.error().text);
    }
    return dispatch(state, command, *args);
}

}  // namespace stowage
