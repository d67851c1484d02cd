/*
 * Puts plain text, HTML or a template of several formats on the clipboard and reports the outcome
 * as a core status. The plain and HTML writers delegate to `ClipboardText`, whereas the template
 * writer opens, empties, fills and closes the clipboard itself. The retry helper is separate, so a
 * caller wraps a write in it where needed.
 */
#include "expansion/clipboard_writers.h"

#include <vector>

#include "clipboard/html_to_plain_text.h"
#include "core/crypto/base64.h"
#include "platform/clipboard_text.h"
#include "platform/utf16.h"

namespace quillet::expansion {
namespace {

constexpr int kWriteAttempts = 5;
constexpr std::chrono::milliseconds kRetryWait{10};

core::Status from_system(const platform::SysStatus& status, std::string_view prefix = {}) {
  if (status) return {};
  return core::Error(std::string(prefix) + status.error().message);
}

// Copies the bytes and adds a terminating zero, which the view itself does not promise.
std::vector<std::uint8_t> with_zero(std::string_view bytes) {
  std::vector<std::uint8_t> block(bytes.begin(), bytes.end());
  block.push_back(0);
  return block;
}

// Places a block; false when it could not be allocated (a refused set is ignored).
bool place(platform::Clipboard& clipboard, platform::ClipboardFormat format,
           const std::vector<std::uint8_t>& block) {
  return clipboard.set_data(format, block) != platform::ClipboardWrite::out_of_memory;
}

core::Status place_parts(platform::Clipboard& clipboard, const clipboard::ClipboardData& data) {
  if (data.plain_text && !place(clipboard, platform::cf_unicodetext,
                                platform::utf16_block(platform::utf8_to_utf16(*data.plain_text)))) {
    return core::Error("Failed to allocate memory");
  }
  if (data.html) {
    const platform::ClipboardFormat format = clipboard.register_format(platform::html_format_name);
    // A format that could not be registered is left out without failing the write; only a failed
    // allocation ends it.
    if (format != 0 &&
        !place(clipboard, format, with_zero(platform::cf_html_document(*data.html)))) {
      return core::Error("Failed to allocate memory for HTML");
    }
  }
  if (data.rtf) {
    auto bytes = crypto::base64_decode(*data.rtf);
    // RTF arrives as base64. Text that does not decode gives format 0, so the RTF is skipped and
    // `*bytes` is never read.
    const platform::ClipboardFormat format =
        bytes ? clipboard.register_format(platform::rtf_format_name) : 0;
    if (format != 0) {
      std::vector<std::uint8_t> block = std::move(*bytes);
      block.push_back(0);
      if (!place(clipboard, format, block)) return core::Error("Failed to allocate memory for RTF");
    }
  }
  return {};
}

}  // namespace

core::Status write_plain_text(platform::Clipboard& clipboard, std::string_view text) {
  return from_system(platform::ClipboardText(clipboard).write_text(text));
}

core::Status set_clipboard_html(platform::Clipboard& clipboard, std::string_view html) {
  return from_system(
      platform::ClipboardText(clipboard).write_html(html, clipboard::html_to_plain_text(html)),
      "Failed to set HTML: ");
}

core::Status write_template_to_clipboard(platform::Clipboard& clipboard,
                                         const clipboard::ClipboardData& data) {
  if (!clipboard.open()) return core::Error("Failed to open clipboard");
  // Once opened, the clipboard is closed on success and failure alike, so the status is kept here
  // and returned after the close. Nothing is placed unless emptying succeeded.
  core::Status status = clipboard.empty() ? place_parts(clipboard, data)
                                          : core::Status(core::Error("Failed to empty clipboard"));
  (void)clipboard.close();
  return status;
}

core::Status with_open_retries(core::Clock& clock, const std::function<core::Status()>& write) {
  core::Status status = write();
  // The first call above counts as an attempt, so there are at most five calls and four waits, 40
  // ms of waiting in all. Any failed status is retried, whatever its cause, so `write` must be fit
  // to run again from the start; the last status is returned.
  for (int attempt = 1; attempt < kWriteAttempts && !status; ++attempt) {
    clock.sleep(kRetryWait);
    status = write();
  }
  return status;
}

}  // namespace quillet::expansion
