/*
 * Schedules one low-priority idle call to return free heap after a message of 256 KiB or more;
 * while that call is pending, further large messages add no other.
 */
#include "shell/gtk/heap_release.h"

#include <glib.h>

#include "core/heap_trim.h"

namespace quillet::shell::gtk {
namespace {

// Below this a message's copies leave little behind.
constexpr std::size_t kLargeMessage = 256 * 1024;

bool release_pending = false;

gboolean release_heap(gpointer) {
  release_pending = false;
  core::return_free_heap();
  return G_SOURCE_REMOVE;
}

}  // namespace

void release_heap_after_message(std::size_t size) {
  if (size < kLargeMessage || release_pending) return;
  release_pending = true;
  g_idle_add_full(G_PRIORITY_LOW, release_heap, nullptr, nullptr);
}

}  // namespace quillet::shell::gtk
