// Hands freed heap memory back to the system after a large page message. The
// JSON of thousands of entries passes through several copies on its way to a
// page (the reply, its string literal, the script, WebKit's message), and the
// allocator keeps the freed pages once the copies are gone. Main thread only.
#pragma once

#include <cstddef>

namespace quillet::shell::gtk {

// Notes a message of `size` bytes sent to a page; after a large one, the free
// heap is released once the main loop is idle (one release for a burst).
void release_heap_after_message(std::size_t size);

}  // namespace quillet::shell::gtk
