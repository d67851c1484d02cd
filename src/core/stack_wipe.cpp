#include "core/stack_wipe.h"

#include <string.h>

namespace quillet::core {

// Not inlined, so that its buffer lies where the caller's calls ran.
[[gnu::noinline]] void wipe_stack_below() {
  unsigned char below[kStackWipeBytes];
  explicit_bzero(below, sizeof below);
}

}  // namespace quillet::core
