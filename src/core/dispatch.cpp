/*
 * Turns a command name and a JSON argument object into one Reply. dispatch finds the name in the
 * constant kCommands table, whose entries command() builds from a name, a lock requirement, up to
 * three argument descriptors and a stateless handler lambda; each entry points to a run
 * instantiated for exactly those types. run decodes every argument through the decode overloads,
 * refuses the first that fails, checks the lock, calls the handler and hands its Result to encode,
 * which produces the JSON text. Around this, dispatch limits a state with no open database to the
 * repair commands, and tries to reopen a database left read-only by a full disk before each
 * command.
 */
#include "core/dispatch.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/attachments/file_service.hpp"
#include "core/crypto/secret.hpp"
#include "core/health.hpp"
#include "core/json_reader.hpp"
#include "core/json_writer.hpp"
#include "core/files/file_commands.hpp"
#include "core/lock_commands.hpp"

namespace stowage {

namespace {

using json = nlohmann::json;
// A command's outcome: the result's JSON text, or the error text.
using Outcome = std::expected<std::string, std::string>;

// A result that is JSON text already.
struct JsonText {
    // Already valid JSON, so encode returns it as it is instead of serialising it a second time.
    std::string text;
};

// The item list, written straight from the rows as they are stepped into the
// reply's own text; the export arrives already in its JSON-string form.
Result<JsonText> items_text(const Database& db, ItemsText form) {
    // The rows are written into out.text directly, with no intermediate vector of items; a failure
    // discards whatever text was written so far.
    JsonText out;
    if (auto ok = db.write_items(out.text, form); !ok) return std::unexpected(ok.error());
    return out;
}

// Writes each element with the write_json overload for T, so a list of any record that has one
// becomes a JSON array.
template <typename T>
void write_json(JsonWriter& w, const std::vector<T>& list) {
    w.begin_array();
    for (const auto& value : list) write_json(w, value);
    w.end_array();
}

// Every handler's result becomes the answer here. One template rather than an
// overload per shape: libc++ 16 fails hard when it weighs a Status against a
// Result of a record holding optionals.
template <typename T>
Outcome encode(Result<T>&& result) {
    // A failed handler answers with the error's display text, which is exactly what the page
    // shows.
    if (!result) return std::unexpected(result.error().display());
    if constexpr (std::is_void_v<T>) {
        // Status-returning handlers (lock, save_settings and so on) answer with the JSON literal
        // null.
        return "null";
    } else if constexpr (std::is_same_v<T, bool>) {
        return *result ? "true" : "false";
    } else if constexpr (std::is_same_v<T, JsonText>) {
        // Text already produced by items_text goes out unchanged.
        return std::move(result->text);
    } else {
        // Every other record type must have a write_json overload, or the command fails to
        // compile.
        std::string out;
        JsonWriter w(out);
        write_json(w, *result);
        return out;
    }
}

// The argument under `key`, of record type T; an optional one may be absent or null.
template <typename T>
struct Required {
    using Value = T;
    // The member name looked up in the args object; run fills it in from Command::keys.
    const char* key;
};
template <typename T>
struct Optional {
    using Value = std::optional<T>;
    // Same meaning as Required::key; the Value type is what lets run hold an absent argument.
    const char* key;
};

// Each overload is selected by the requested type through std::type_identity, so run needs only
// the parameter type to find its decoder.
auto decode(std::type_identity<std::string>, const json& v) { return decode_string(v); }
// A view into the arguments, for a text too big to copy (an import document).
std::expected<std::string_view, DecodeError> decode(std::type_identity<std::string_view>, const json& v) {
    // A non-string reuses decode_string's error so the message matches the std::string case; the
    // view points into args and is valid only while args lives, which holds until dispatch
    // returns.
    if (!v.is_string()) return std::unexpected(decode_string(v).error());
    return std::string_view(v.get_ref<const std::string&>());
}
auto decode(std::type_identity<CreateItemRequest>, const json& v) { return decode_create_item_request(v); }
auto decode(std::type_identity<UpdateItemRequest>, const json& v) { return decode_update_item_request(v); }
auto decode(std::type_identity<AppSettings>, const json& v) { return decode_app_settings(v); }
auto decode(std::type_identity<ReportInfo>, const json& v) { return decode_report_info(v); }
auto decode(std::type_identity<std::vector<std::string>>, const json& v) { return decode_string_list(v); }
auto decode(std::type_identity<UpdateItemsRequest>, const json& v) { return decode_update_items_request(v); }
auto decode(std::type_identity<std::vector<Item>>, const json& v) { return decode_item_list(v); }
auto decode(std::type_identity<std::vector<ImportRow>>, const json& v) { return decode_import_rows(v); }

// Builds the message naming the command, the argument key and the decoder's reason.
std::string invalid(std::string_view command, const char* key, std::string_view why) {
    return "命令 " + std::string(command) + " 的参数 " + key + " 无效: " + std::string(why);
}

template <typename T>
std::expected<T, std::string> argument(const json& args, std::string_view command, Required<T> param) {
    // The key is looked up in the top-level object only; extra keys the command does not use are
    // ignored.
    const auto it = args.find(param.key);
    if (it == args.end()) return std::unexpected("命令 " + std::string(command) + " 缺少参数 " + param.key);
    // read_json marks a key that appeared twice, and such an argument is refused here instead of
    // silently taking one of the values.
    if (is_duplicate_mark(*it))
        return std::unexpected(invalid(command, param.key, std::string("duplicate field `") + param.key + "`"));
    auto value = decode(std::type_identity<T>{}, *it);
    // A present value of the wrong shape is reported with the decoder's reason, separately from a
    // missing key.
    if (!value) return std::unexpected(invalid(command, param.key, value.error()));
    return std::move(*value);
}

template <typename T>
std::expected<std::optional<T>, std::string> argument(const json& args, std::string_view command, Optional<T> param) {
    // Absent and explicit null both give nullopt; any other value must decode exactly as a
    // required one would, with the same errors.
    if (const auto it = args.find(param.key); it == args.end() || it->is_null()) return std::nullopt;
    return argument(args, command, Required<T>{param.key});
}

// A text argument may be a password: its copy is wiped once the command is done.
void cleanse_argument(std::expected<std::string, std::string>& value) {
    // Only a successfully decoded string is wiped; an error string has nothing to clear.
    if (value) cleanse_string(*value);
}
void cleanse_argument(std::expected<std::optional<std::string>, std::string>& value) {
    // An absent optional password has nothing to wipe.
    if (!value) return;
    if (std::optional<std::string>& text = *value) cleanse_string(*text);
}
template <typename T>
void cleanse_argument(T&) {}

// What state a command runs in.
enum class Needs { Anything, Unlocked };

// One table entry. keys has three slots; slots beyond the handler's arguments stay null and are
// never read, because run indexes only as many as it has Params.
struct Command {
    std::string_view name;
    Needs needs;
    std::array<const char*, 3> keys;  // of the handler's arguments, in order
    // Points to the run<Handler, Params...> instantiation that command() chose, so the table
    // itself holds no templates.
    Outcome (*run)(AppState& state, const json& args, const Command& command);
};

// Decodes the arguments, then guards, then runs and encodes: a missing or
// undecodable argument is refused as such, locked or not.
template <typename Handler, typename... Params>
Outcome run(AppState& state, const json& args, const Command& command) {
    // The index sequence pairs each Params type with keys[I], so the first declared argument is
    // read from the first key.
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> Outcome {
        std::tuple<std::expected<typename Params::Value, std::string>...> values{
            argument(args, command.name, Params{command.keys[I]})...};
        std::string* refused = nullptr;
        ((refused = refused || std::get<I>(values) ? refused : &std::get<I>(values).error()), ...);
        if (refused) return std::unexpected(std::move(*refused));
        // Without a database (the file did not open) only the repair's commands
        // get here, and there is no key to unlock with.
        if (command.needs == Needs::Unlocked && state.db) {
            if (auto open = state.lock_state.require_unlocked(); !open) return std::unexpected(open.error().display());
        }
        // The handler lambdas capture nothing, so they can be default-constructed here; each value
        // is unwrapped, as all passed the check above.
        Outcome outcome = encode(Handler{}(state, *std::get<I>(values)...));
        (cleanse_argument(std::get<I>(values)), ...);
        return outcome;
    }(std::index_sequence_for<Params...>{});
}

template <typename Handler>
constexpr Command command(std::string_view name, Needs needs, Handler) {
    // A command with no arguments leaves every key slot null.
    return {name, needs, {}, &run<Handler>};
}
template <typename P, typename Handler>
constexpr Command command(std::string_view name, Needs needs, P p, Handler) {
    return {name, needs, {p.key}, &run<Handler, P>};
}
template <typename P, typename Q, typename Handler>
constexpr Command command(std::string_view name, Needs needs, P p, Q q, Handler) {
    return {name, needs, {p.key, q.key}, &run<Handler, P, Q>};
}

template <typename P, typename Q, typename R, typename Handler>
constexpr Command command(std::string_view name, Needs needs, P p, Q q, R r, Handler) {
    return {name, needs, {p.key, q.key, r.key}, &run<Handler, P, Q, R>};
}

using Text = Required<std::string>;
using TextView = Required<std::string_view>;
using TextList = Required<std::vector<std::string>>;

// Searched in order by find_command, so if a name appeared twice, the first entry would win.
constexpr std::array kCommands = {
    command("check_has_master_password", Needs::Anything, [](AppState& s) { return s.db->has_master_key(); }),
    command("setup_master_password", Needs::Anything, Text{"password"},
            [](AppState& s, const std::string& password) { return setup_master_password(s, password); }),
    command("unlock", Needs::Anything, Text{"password"},
            [](AppState& s, const std::string& password) {
                // The sweep and backup run only after a successful unlock; the reply is the unlock
                // result alone.
                auto unlocked = unlock(s, password);
                if (unlocked) {
                    // First, so that the day's snapshot holds no file left unheld.
                    sweep_files(s);
                    // Runs second: it needs the sweep done first so the snapshot holds no file
                    // left unheld.
                    backup_if_due(s);
                }
                return unlocked;
            }),
    command("change_master_password", Needs::Unlocked, Text{"current"}, Text{"password"},
            [](AppState& s, const std::string& current, const std::string& password) {
                return change_master_password(s, current, password);
            }),
    command("lock", Needs::Anything, [](AppState& s) -> Status { lock(s); return {}; }),
    command("is_unlocked", Needs::Anything, [](AppState& s) -> Result<bool> { return is_unlocked(s); }),
    command("create_item", Needs::Unlocked, Required<CreateItemRequest>{"req"},
            [](AppState& s, const CreateItemRequest& req) { return s.db->create_item(req); }),
    command("get_items", Needs::Unlocked, [](AppState& s) { return items_text(*s.db, ItemsText::List); }),
    command("update_item", Needs::Unlocked, Required<UpdateItemRequest>{"req"},
            [](AppState& s, const UpdateItemRequest& req) { return s.db->update_item(req); }),
    command("delete_item", Needs::Unlocked, Text{"id"},
            [](AppState& s, const std::string& id) { return s.db->delete_item(id); }),
    command("update_items", Needs::Unlocked, Required<UpdateItemsRequest>{"req"},
            [](AppState& s, const UpdateItemsRequest& req) { return s.db->update_items(req); }),
    command("delete_items", Needs::Unlocked, Required<std::vector<std::string>>{"ids"},
            [](AppState& s, const std::vector<std::string>& ids) { return s.db->delete_items(ids); }),
    command("restore_items", Needs::Unlocked, Required<std::vector<Item>>{"items"},
            [](AppState& s, const std::vector<Item>& items) { return s.db->restore_items(items); }),
    command("get_dashboard", Needs::Unlocked, [](AppState& s) { return s.db->get_dashboard(); }),
    command("get_warranty_due", Needs::Unlocked, Text{"from"}, Text{"to"},
            [](AppState& s, const std::string& from, const std::string& to) { return s.db->get_warranty_due(from, to); }),
    command("get_settings", Needs::Anything, [](AppState& s) { return s.db->get_settings(); }),
    command("save_settings", Needs::Anything, Required<AppSettings>{"settings"},
            [](AppState& s, const AppSettings& settings) { return s.db->save_settings(settings); }),
    command("get_report_info", Needs::Unlocked, [](AppState& s) { return s.db->get_report_info(); }),
    command("save_report_info", Needs::Unlocked, Required<ReportInfo>{"info"},
            [](AppState& s, const ReportInfo& info) { return s.db->save_report_info(info); }),
    command("get_page_state", Needs::Unlocked, [](AppState& s) { return s.db->get_page_state(); }),
    command("set_page_state", Needs::Unlocked, Text{"key"}, Text{"value"},
            [](AppState& s, const std::string& key, const std::string& value) {
                return s.db->set_page_state(key, value);
            }),
    command("export_data", Needs::Unlocked, [](AppState& s) { return items_text(*s.db, ItemsText::ExportAsString); }),
    command("wipe_all_data", Needs::Unlocked, [](AppState& s) { return wipe_all_data(s); }),
    command("import_data", Needs::Unlocked, TextView{"text"},
            [](AppState& s, std::string_view text) { return import_data(s, text); }),
    command("import_rows", Needs::Unlocked, Required<std::vector<ImportRow>>{"rows"},
            [](AppState& s, const std::vector<ImportRow>& rows) { return import_rows(s, rows); }),
    command("list_backups", Needs::Unlocked, [](AppState& s) { return list_backups(s); }),
    command("create_backup", Needs::Unlocked, [](AppState& s) { return create_backup(s); }),
    command("restore_backup", Needs::Unlocked, Text{"name"},
            [](AppState& s, const std::string& name) { return restore_backup(s, name); }),
    // `current`: the password just typed at the unlock screen, when there was one.
    command("reset_damaged_master_password", Needs::Anything, Text{"password"}, Optional<std::string>{"current"},
            [](AppState& s, const std::string& password, const std::optional<std::string>& current) {
                return reset_damaged_master_password(s, password, current);
            }),
    command("check_database", Needs::Anything,
            [](AppState& s) { return s.db ? check_database(*s.db) : unopened_health(s.data_dir, *s.unopened); }),
    command("get_item_files", Needs::Unlocked, Text{"item_id"},
            [](AppState& s, const std::string& item) { return s.db->get_item_files(item); }),
    command("attach_files", Needs::Unlocked, Text{"item_id"}, TextList{"file_ids"},
            [](AppState& s, const std::string& item, const std::vector<std::string>& files) {
                return s.db->attach_files(item, files);
            }),
    command("detach_file", Needs::Unlocked, Text{"item_id"}, Text{"file_id"},
            [](AppState& s, const std::string& item, const std::string& file) { return detach_file(s, item, file); }),
    command("set_file_info", Needs::Unlocked, Text{"file_id"}, Text{"kind"}, Text{"caption"},
            [](AppState& s, const std::string& file, const std::string& kind, const std::string& caption) {
                return s.db->set_file_info(file, kind, caption);
            }),
    command("set_main_photo", Needs::Unlocked, Text{"item_id"}, Text{"file_id"},
            [](AppState& s, const std::string& item, const std::string& file) { return s.db->set_main_photo(item, file); }),
    command("discard_pending", Needs::Unlocked, TextList{"file_ids"},
            [](AppState& s, const std::vector<std::string>& files) { return discard_pending(s, files); }),
    command("list_stored_files", Needs::Unlocked, [](AppState& s) { return s.db->list_stored_files(); }),
    command("get_main_photos", Needs::Unlocked, [](AppState& s) { return s.db->get_main_photos(); }),
    command("open_file_externally", Needs::Unlocked, Text{"file_id"},
            [](AppState& s, const std::string& file) { return open_file_externally(s, file); }),
};

// What can be done when the file would not open: see why, and put a backup in its place.
constexpr std::string_view kRepairCommands[] = {"check_database", "list_backups", "restore_backup"};

// Linear search of the three names allowed when the database file would not open.
bool repairs(std::string_view command) {
    return std::find(std::begin(kRepairCommands), std::end(kRepairCommands), command) != std::end(kRepairCommands);
}

// A folder opened read-only because the disk was full takes changes again once
// there is room, with no restart: checked before every command while it lasts.
void reopen_if_room(AppState& state) {
    // 256 × 1024 = 262144 bytes; with 4096-byte blocks that is 64 free blocks.
    constexpr unsigned long long kRoom = 256ULL * 1024;  // a log, its index and a few pages
    // Any other read-only reason, or none, leaves the connection alone.
    if (!state.db || state.db->read_only_reason() != kDiskFull) return;
    const std::filesystem::path folder = std::filesystem::path(state.db->path()).parent_path();
    struct statvfs fs{};
    // f_bavail counts blocks available to an unprivileged process; the 1ULL factor makes the
    // product unsigned long long before the multiplication. A failed statvfs counts as no room.
    if (::statvfs(folder.c_str(), &fs) != 0 || 1ULL * fs.f_bavail * fs.f_frsize < kRoom) return;
    auto reopened = Database::open(state.db->path());
    // The new connection replaces the old one only if it opened writable; if not, it is dropped
    // and the old read-only one stays, to be tried again before the next command.
    if (reopened && !(*reopened)->read_only_reason()) state.db = std::move(*reopened);
}

// Until then, a change refused by the read-only connection says why it is read-only.
void say_disk_full(const AppState& state, std::string& error) {
    // The database error's display text begins with its fixed prefix followed by the refusal text,
    // so comparing whole display strings matches only this exact refusal.
    const std::string refused = AppError::database(std::string(sql::kReadOnlyRefusal)).display();
    // Only the prefix is replaced; anything the error carries after the refusal text is kept.
    if (state.db && state.db->read_only_reason() == kDiskFull && error.starts_with(refused))
        error.replace(0, refused.size(), AppError::database(std::string(sql::kDiskFullRefusal)).display());
}

// The error text becomes a JSON string, so the reply is always a complete JSON text.
Reply error_reply(std::string_view text) { return {false, json_string(text)}; }

// Returns null for an unknown name; both dispatch overloads check this first.
const Command* find_command(std::string_view name) {
    for (const Command& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace

// Checks run in a fixed order: unknown command, no database (only repair commands pass), arguments
// not an object, and only then the command itself.
Reply dispatch(AppState& state, std::string_view command, const nlohmann::json& args) {
    const Command* found = find_command(command);
    if (!found) return error_reply("未找到命令: " + std::string(command));
    if (!state.db) {
        // Only a restore that could neither open its copy nor the file it replaced leaves none.
        if (!state.unopened) return error_reply("数据库无法打开，请重新启动程序");
        if (!repairs(command))
            return error_reply("数据库文件已损坏，无法打开（" + *state.unopened + "），请从备份恢复");
    }
    // An array or scalar is refused here, before any argument lookup.
    if (!args.is_object()) return error_reply("命令 " + std::string(command) + " 的参数必须是 JSON 对象");

    try {
        // Runs before the command so that a disk freed since the last command lets this one write.
        reopen_if_room(state);
        Outcome outcome = found->run(state, args, *found);
        // Only errors are rewritten; a successful outcome is unchanged.
        if (!outcome) say_disk_full(state, outcome.error());
        return outcome ? Reply{true, std::move(*outcome)} : error_reply(outcome.error());
    } catch (const std::exception& e) {
        // Only allocation failure can get here; the page still gets its one answer.
        return error_reply(std::string("内部错误: ") + e.what());
    }
}

Reply dispatch(AppState& state, std::string_view command, std::string_view args_json) {
    // The name is checked before the text is parsed, so an unknown command answers not-found even
    // when its arguments are malformed.
    if (!find_command(command)) return error_reply("未找到命令: " + std::string(command));
    // Empty text is taken as an empty object, so commands without arguments need none.
    if (args_json.empty()) return dispatch(state, command, json::object());
    auto args = read_json(args_json);
    if (!args) {
        // A syntax error gets the same message as a non-object value; other read errors carry
        // read_json's own text.
        if (args.error().kind == JsonReadError::Kind::Syntax)
            return error_reply("命令 " + std::string(command) + " 的参数必须是 JSON 对象");
        return error_reply("命令 " + std::string(command) + " 的参数无效: " + args.error().text);
    }
    Reply reply = dispatch(state, command, *args);
    // Wipes every string in the parsed tree after the reply is built; the handler's string_view
    // arguments pointed into it, so this cannot happen earlier.
    cleanse_strings(*args);
    return reply;
}

}  // namespace stowage
