/*
 * Allocates each flag on the heap, so its last holder frees it.
 */
#include "keyboard/shared/shared_flag.h"

namespace quillet::keyboard {

SharedFlag new_shared_flag() {
  return std::make_shared<std::atomic<bool>>(false);
}

}  // namespace quillet::keyboard
