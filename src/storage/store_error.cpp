/*
 * Joins the shared poisoned-lock text to its prefix as one error.
 */
#include "storage/store_error.h"

#include <string>

namespace quillet::storage {

core::Error lock_error() {
  return core::Error("Lock error: " + std::string(kPoisonedLock));
}

}  // namespace quillet::storage
