#pragma once
// The commands that change or read the lock state, and the guarded ones whose
// body is more than "guard, then operation".

#include <string>

#include "core/app_state.hpp"

namespace stowage {

Status setup_master_password(AppState& state, const std::string& password);
Status unlock(AppState& state, const std::string& password);
void lock(AppState& state);
bool is_unlocked(const AppState& state);
Status wipe_all_data(AppState& state);

}  // namespace stowage
