// Turning what the user sees in another application into a new entry: each
// worker copies (the selection, or the whole page) and sends the copied text
// to the main window in "open-snippet-creator" or "open-template-creator"
// {`content`}. Whether the window copied anything is told by the clipboard's
// sequence number: when it did not move, `content` is empty, so the old
// clipboard (perhaps a password) never reaches an editor. The copied text
// itself is never logged, only its length in bytes.
//
// - capture_selection_for_snippet: the page's "Add text to snippet": back to
//   the window of the last context menu, Ctrl+C.
// - capture_page_for_template: the page's "Add page to Templates": back to
//   that window, a click at the context menu's point, Ctrl+A, Ctrl+C.
// - open_snippet_creator: the create-snippet shortcut or a middle click:
//   Ctrl+C in the window in front, without any log line.
//
// Each is the body of a worker on a thread of its own; a command starts the
// first two with the services and replies at once.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "keyboard/context_menu/capture_services.h"

namespace quillet::keyboard {

inline constexpr std::string_view kOpenSnippetCreatorEvent = "open-snippet-creator";
inline constexpr std::string_view kOpenTemplateCreatorEvent = "open-template-creator";

// The creators' payload {`content`} as compact JSON.
core::Result<std::string> write_creator_payload(std::string_view content);

// Ctrl down, C down, C up, Ctrl up (VK_CONTROL) in one call; fails with
// "SendInput only sent {} of {} events".
core::Status send_ctrl_c(platform::InputSynth& input);

void capture_selection_for_snippet(const CaptureServices& services);
void capture_page_for_template(const CaptureServices& services);
void open_snippet_creator(const CaptureServices& services);

}  // namespace quillet::keyboard
