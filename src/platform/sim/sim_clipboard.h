// The simulated clipboard: data blocks by format, registered formats (from
// 0xC000, names compared without case), the sequence number, an open/close
// owner, a switch that has another program hold it open, and injected failures
// (emptying, allocation, registration). CF_TEXT is synthesized from CF_UNICODETEXT.
//
// Called directly, the owner is the calling thread (the program's own code).
// A model application reaches it through `ProgramClipboard`, whose owner is the
// application's process: like another process on the real desktop, it cannot
// read the clipboard while a thread of the program holds it open.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/clipboard.h"

namespace quillet::platform::sim {

class SimClipboard final : public Clipboard {
 public:
  static constexpr std::uint32_t error_access_denied = 5;
  static constexpr std::uint32_t error_clipboard_not_open = 1418;

  // Who has the clipboard open: a thread of the program, or a process.
  using Owner = std::variant<std::thread::id, std::uint32_t>;

  SysStatus open() override { return open_as(std::this_thread::get_id()); }
  SysStatus close() override { return close_as(std::this_thread::get_id()); }
  SysStatus empty() override { return empty_as(std::this_thread::get_id()); }
  SysStatus is_format_available(ClipboardFormat format) override;
  SysResult<std::vector<std::uint8_t>> get_data(ClipboardFormat format) override {
    return get_data_as(std::this_thread::get_id(), format);
  }
  ClipboardWrite set_data(ClipboardFormat format, std::span<const std::uint8_t> bytes) override {
    return set_data_as(std::this_thread::get_id(), format, bytes);
  }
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

  SysStatus open_as(const Owner& owner);
  SysStatus close_as(const Owner& owner);
  SysStatus empty_as(const Owner& owner);
  SysResult<std::vector<std::uint8_t>> get_data_as(const Owner& owner, ClipboardFormat format);
  ClipboardWrite set_data_as(const Owner& owner, ClipboardFormat format,
                             std::span<const std::uint8_t> bytes);

 private:
  bool opened_by(const Owner& owner) const;

  mutable std::mutex mutex_;
  std::map<ClipboardFormat, std::vector<std::uint8_t>> data_;
  std::map<std::string, ClipboardFormat> registered_;
  ClipboardFormat next_format_ = 0xC000;
  std::uint32_t sequence_ = 1;
  std::optional<Owner> owner_;
  bool held_by_other_ = false;
  bool fail_empty_ = false;
  bool fail_allocation_ = false;
  bool fail_registration_ = false;
};

// The clipboard as one process of the simulated desktop (a model application)
// reaches it.
class ProgramClipboard final : public Clipboard {
 public:
  ProgramClipboard(SimClipboard& clipboard, std::uint32_t process_id)
      : clipboard_(clipboard), process_(process_id) {}

  SysStatus open() override { return clipboard_.open_as(process_); }
  SysStatus close() override { return clipboard_.close_as(process_); }
  SysStatus empty() override { return clipboard_.empty_as(process_); }
  SysStatus is_format_available(ClipboardFormat format) override {
    return clipboard_.is_format_available(format);
  }
  SysResult<std::vector<std::uint8_t>> get_data(ClipboardFormat format) override {
    return clipboard_.get_data_as(process_, format);
  }
  ClipboardWrite set_data(ClipboardFormat format, std::span<const std::uint8_t> bytes) override {
    return clipboard_.set_data_as(process_, format, bytes);
  }
  ClipboardFormat register_format(std::string_view name) override {
    return clipboard_.register_format(name);
  }
  std::uint32_t sequence_number() override { return clipboard_.sequence_number(); }

 private:
  SimClipboard& clipboard_;
  SimClipboard::Owner process_;
};

}  // namespace quillet::platform::sim
