// The raw system clipboard: open/close, empty, data blocks by format number,
// registered formats and the sequence number that counts its changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace quillet::platform {

using ClipboardFormat = std::uint32_t;

inline constexpr ClipboardFormat cf_text = 1;
// A picture, as a device-independent bitmap (on X: any image/* target).
inline constexpr ClipboardFormat cf_dib = 8;
inline constexpr ClipboardFormat cf_unicodetext = 13;

// Registered format names.
inline constexpr std::string_view html_format_name = "HTML Format";
inline constexpr std::string_view rtf_format_name = "Rich Text Format";

// Outcome of placing a block on the clipboard.
enum class ClipboardWrite {
  done,
  out_of_memory,  // the block could not be allocated; nothing was placed
  refused,        // SetClipboardData failed
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // OpenClipboard with no owner window; one attempt. Fails while another program
  // holds the clipboard open.
  virtual SysStatus open() = 0;
  virtual SysStatus close() = 0;
  // EmptyClipboard; the clipboard must be open.
  virtual SysStatus empty() = 0;
  // IsClipboardFormatAvailable.
  virtual SysStatus is_format_available(ClipboardFormat format) = 0;
  // GetClipboardData and the locked block, whole (the size GlobalSize reports,
  // terminating zeros included); the clipboard must be open.
  virtual SysResult<std::vector<std::uint8_t>> get_data(ClipboardFormat format) = 0;
  // Places a copy of the bytes as one movable block under the format; the
  // clipboard must be open. The caller adds any terminating zeros.
  virtual ClipboardWrite set_data(ClipboardFormat format, std::span<const std::uint8_t> bytes) = 0;
  // RegisterClipboardFormatW; 0 when registration failed. The same name always
  // gives the same number.
  virtual ClipboardFormat register_format(std::string_view name) = 0;
  // GetClipboardSequenceNumber.
  virtual std::uint32_t sequence_number() = 0;
  // After a paste of what this process placed last: waits until a program has
  // fetched that content, at most `limit`, so that a newer write cannot
  // overtake the paste; true when it was fetched. A clipboard whose readers
  // take the content as they paste (Windows) answers true at once.
  virtual bool wait_until_taken(std::chrono::milliseconds limit) {
    (void)limit;
    return true;
  }
};

}  // namespace quillet::platform
