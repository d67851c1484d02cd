// The completion of a genius snippet: once the user confirmed the builder's
// form, the builder is hidden, the window the trigger kept is brought back to
// the front, the abbreviation is erased and the finished text pasted (the
// picked road's pacing: 100 ms, Backspaces 5 ms apart, 50 ms, Ctrl+V, or the
// keys the window pastes with; typed where it takes no paste from a key:
// expansion/paste.h), and the snippet's use count raised.
//
// `target` is the window the trigger kept (taken from the shared values by
// the caller). When it is none, or it does not come back to the front within a
// quarter of a second, nothing is erased or pasted: the keys would land in
// whatever has the focus. A clipboard write is tried again while another
// program holds the clipboard; when it still fails nothing is pasted. Other
// failures are ignored; nothing is logged and no event is emitted. The body
// of one detached worker.
#pragma once

#include <cstddef>
#include <string_view>

#include "expansion/expansion_workers.h"
#include "keyboard/shared/shared_values.h"

namespace quillet::genius {

void complete_genius_snippet(const expansion::ExpansionServices& services,
                             keyboard::SharedValues& values, platform::WindowHandle target,
                             std::string_view id, std::string_view text,
                             std::size_t chars_to_delete);

}  // namespace quillet::genius
