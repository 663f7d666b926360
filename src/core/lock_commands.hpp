#pragma once
// The commands that change or read the lock state, and the wipe, which ends
// in the locked state.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/app_state.hpp"

namespace stowage {

// Characters (code points) a changed master password needs. Unlocking asks no
// such thing: a password set before the rule still opens its record. The page
// holds first passwords to the same rule; setup itself stays open to the test
// seams' and scripts' short ones.
inline constexpr std::size_t kMinPasswordChars = 8;

Status setup_master_password(AppState& state, const std::string& password);
Status unlock(AppState& state, const std::string& password);
// Starts over with a new master password when the stored record can never
// unlock: its shape is damaged, or `current` verifies and the data key still
// does not unwrap. A whole record is never replaced this way (that needs the
// unlocked state and setup_master_password). Items and settings stay.
Status reset_damaged_master_password(AppState& state, const std::string& password,
                                     const std::optional<std::string>& current);
// Replaces the master password while unlocked: `current` must open the stored
// record, and the same data key is wrapped again under `password`, with new
// salts. A new password needs kMinPasswordChars characters.
Status change_master_password(AppState& state, const std::string& current, const std::string& password);
void lock(AppState& state);
bool is_unlocked(const AppState& state);
// Run only while unlocked (the command table's guard); leaves the state locked.
// The backups go first and come back should the rows not go; a crash at any
// point leaves the inventory with its backups, or neither once start-up has
// settled it. `step` is called between the steps, for the tests that end the
// process there.
Status wipe_all_data(AppState& state, const std::function<void()>& step = {});

}  // namespace stowage
