// The expansion workers: each erases the abbreviation with Backspaces, puts the
// content on the clipboard, pastes it with Ctrl+V (as the window in front
// pastes: see paste.h), raises the entry's use count and tells the pages. Each is the body of one
// detached worker; its caller starts it on the executor and never waits for it.
//
// The typed road (an abbreviation fired by typing) waits 20 ms, sends the
// Backspaces in one batch, waits 10 ms, writes the clipboard, waits 10 ms and
// pastes in one batch. Its first wait counts from `fired`, when the key that
// fired was handled: the time the worker takes to start is part of it; each
// other wait counts from the start of the step before it (sending the
// Backspaces, writing the clipboard), whose time is part of it too. The
// picked road (an entry picked in the popup, or the page's expand command)
// hides the popup window, waits 100 ms, taps the Backspaces 5 ms apart, writes
// the clipboard, waits 50 ms and taps Ctrl+V.
//
// A clipboard write that fails is tried again while another program holds the
// clipboard (five attempts, 10 ms apart); when it still fails the worker stops
// before Ctrl+V, so the old clipboard is never pasted. Every other failed step
// is dropped and the worker goes on.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "clipboard/clipboard_data.h"
#include "core/clock.h"
#include "platform/desktop.h"
#include "shell/app_handle.h"
#include "storage/storage.h"

namespace quillet::expansion {

// What every expansion worker reaches. All must outlive the workers.
struct ExpansionServices {
  platform::Desktop& desktop;
  core::Clock& clock;
  storage::Storage& storage;
  std::shared_ptr<shell::AppHandle> app;
};

// A snippet fired by typing: its content as stored (placeholders not rendered).
void expand_typed_snippet(const ExpansionServices& services, std::string id, std::string content,
                          bool is_rich_text, std::size_t chars_to_delete,
                          core::MonotonicTime fired);
// A template fired by typing; `preview` is its clipboard preview, the event's content.
void expand_typed_template(const ExpansionServices& services, std::string id,
                           clipboard::ClipboardData data, std::string preview,
                           std::size_t chars_to_delete, core::MonotonicTime fired);
// A snippet picked in the popup; `content` already rendered.
void expand_picked_snippet(const ExpansionServices& services, std::string id, std::string content,
                           bool is_rich_text, std::size_t chars_to_delete);
// A template picked in the popup; no event.
void expand_picked_template(const ExpansionServices& services, std::string id,
                            clipboard::ClipboardData data, std::size_t chars_to_delete);
// The page's expand command: `content` already rendered, always pasted as plain text.
void run_expand_snippet(const ExpansionServices& services, std::string id, std::string content,
                        std::size_t chars_to_delete);

}  // namespace quillet::expansion
