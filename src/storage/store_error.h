// The error texts shared by every store operation.
#pragma once

#include <string_view>

#include "core/result.h"

namespace quillet::storage {

// The state of a store whose write lock was abandoned by a failing holder.
inline constexpr std::string_view kPoisonedLock = "poisoned lock: another task failed inside";

// "Lock error: poisoned lock: another task failed inside".
core::Error lock_error();

}  // namespace quillet::storage
