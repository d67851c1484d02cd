// The clipboard on an X display, in the shape the desktop's callers know: open
// and close (one thread of this process at a time; no other program can hold an
// X selection open), empty and set blocks by format number, registered format
// names, and a sequence number. What is set between empty() and close() becomes
// the CLIPBOARD selection at close(), served from a thread of this object (see
// clipboard_targets.h for the targets); the blocks and the targets made of them
// are kept in memory that is zeroed when they are replaced or freed, as they
// may hold a password. Reading asks the selection's owner, or
// answers from this object's own blocks while it owns the selection; an owner
// that does not answer within the read limit counts as no data.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/x11/selection_server.h"

namespace quillet::platform::x11 {

class X11Clipboard final : public Clipboard {
 public:
  static constexpr std::chrono::milliseconds default_read_limit{1000};

  // `listener` hears of our offers being published and fetched.
  static SysResult<std::unique_ptr<X11Clipboard>> open_display(
      const std::string& display_name, std::chrono::milliseconds read_limit = default_read_limit,
      SelectionListener listener = {});
  ~X11Clipboard() override;

  SysStatus open() override;
  SysStatus close() override;
  SysStatus empty() override;
  SysStatus is_format_available(ClipboardFormat format) override;
  SysResult<std::vector<std::uint8_t>> get_data(ClipboardFormat format) override;
  ClipboardWrite set_data(ClipboardFormat format, std::span<const std::uint8_t> bytes) override;
  ClipboardFormat register_format(std::string_view name) override;
  std::uint32_t sequence_number() override;
  bool wait_until_taken(std::chrono::milliseconds limit) override;

  // Hands what this object placed on the CLIPBOARD to the clipboard manager,
  // if one runs, at most waiting `limit`; true when the manager took it.
  bool hand_over(std::chrono::milliseconds limit);

 private:
  struct Impl;
  explicit X11Clipboard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::platform::x11
