// The simulated clipboard: data blocks by format, registered formats (from
// 0xC000, names compared without case), the sequence number, an open/close owner
// per thread, a switch that has another program hold it open, and injected
// failures (emptying, allocation, registration). CF_TEXT is synthesized from CF_UNICODETEXT.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"

namespace quillet::platform::sim {

class SimClipboard final : public Clipboard {
 public:
  static constexpr std::uint32_t error_access_denied = 5;
  static constexpr std::uint32_t error_clipboard_not_open = 1418;

  SysStatus open() override;
  SysStatus close() override;
  SysStatus empty() override;
  SysStatus is_format_available(ClipboardFormat format) override;
  SysResult<std::vector<std::uint8_t>> get_data(ClipboardFormat format) override;
  ClipboardWrite set_data(ClipboardFormat format, std::span<const std::uint8_t> bytes) override;
  ClipboardFormat register_format(std::string_view name) override;
  std::uint32_t sequence_number() override;

  // Another program holds the clipboard open: every open fails with access denied.
  void hold_open_by_other_program(bool held);
  void fail_empty(bool fail);
  void fail_allocation(bool fail);
  void fail_registration(bool fail);

  // Test views: the formats on the clipboard now, a block by format, the plain
  // text (UTF-8) and whether someone has it open.
  std::vector<ClipboardFormat> formats() const;
  std::optional<std::vector<std::uint8_t>> block(ClipboardFormat format) const;
  std::optional<std::string> unicode_text() const;
  bool is_open() const;
  // Puts blocks on the clipboard as another program would (empty, then set).
  void place(const std::map<ClipboardFormat, std::vector<std::uint8_t>>& blocks);

 private:
  bool opened_by_caller() const;

  mutable std::mutex mutex_;
  std::map<ClipboardFormat, std::vector<std::uint8_t>> data_;
  std::map<std::string, ClipboardFormat> registered_;
  ClipboardFormat next_format_ = 0xC000;
  std::uint32_t sequence_ = 1;
  std::optional<std::thread::id> owner_;
  bool held_by_other_ = false;
  bool fail_empty_ = false;
  bool fail_allocation_ = false;
  bool fail_registration_ = false;
};

}  // namespace quillet::platform::sim
