#pragma once
// The one error type of every command and storage operation. Its display text
// is exactly what the page shows the user.

#include <expected>
#include <string>
#include <utility>

namespace stowage {

class AppError {
public:
    enum class Kind {
        Crypto,
        Database,
        Serialize,
        MasterPasswordNotSet,
        MasterPasswordWrong,
        AppLocked,
        NotFound,
        Import,
        Backup,
        // The stored record can never unlock, whatever the password; the
        // unlock screen then offers to start over.
        MasterKeyDamaged,
        // Starting over was asked for while the record is whole.
        MasterKeyIntact,
        // A new master password shorter than the rule allows.
        PasswordTooShort,
        // A photo or document that cannot be added, and why.
        FileRefused,
    };

    static AppError crypto(std::string message) { return {Kind::Crypto, std::move(message)}; }
    static AppError database(std::string message) { return {Kind::Database, std::move(message)}; }
    static AppError serialize(std::string message) { return {Kind::Serialize, std::move(message)}; }
    static AppError master_password_not_set() { return {Kind::MasterPasswordNotSet, {}}; }
    static AppError master_password_wrong() { return {Kind::MasterPasswordWrong, {}}; }
    static AppError app_locked() { return {Kind::AppLocked, {}}; }
    static AppError not_found(std::string id) { return {Kind::NotFound, std::move(id)}; }
    // A refused import file; the text says what is wrong and where.
    static AppError import(std::string message) { return {Kind::Import, std::move(message)}; }
    // A backup that could not be made, listed, restored or removed.
    static AppError backup(std::string message) { return {Kind::Backup, std::move(message)}; }
    static AppError master_key_damaged(std::string cause) { return {Kind::MasterKeyDamaged, std::move(cause)}; }
    static AppError master_key_intact() { return {Kind::MasterKeyIntact, {}}; }
    static AppError password_too_short() { return {Kind::PasswordTooShort, {}}; }
    static AppError file_refused(std::string message) { return {Kind::FileRefused, std::move(message)}; }

    Kind kind() const { return kind_; }
    // The carried text ({0} of the display text); empty for the variants without one.
    const std::string& detail() const { return detail_; }
    std::string display() const;

private:
    AppError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

template <typename T>
using Result = std::expected<T, AppError>;
using Status = std::expected<void, AppError>;

}  // namespace stowage
