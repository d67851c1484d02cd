/*
 * Keeps the clipboard's blocks in a map and applies the system's open, use, close protocol to
 * them. Emptying, reading and writing need the caller to be the recorded owner, while format
 * queries, registration and the sequence number do not. All state sits behind one mutex, held for
 * a single call; exclusion between calls comes from the owner. Emptying and writing raise the
 * sequence number, which is how a watcher notices a change.
 */
#include "platform/sim/sim_clipboard.h"

#include <cctype>

#include "platform/utf16.h"

namespace quillet::platform::sim {
namespace {

SystemError not_open() {
  return SystemError{SimClipboard::error_clipboard_not_open,
                     "Thread does not have a clipboard open."};
}

// CF_TEXT as the system synthesizes it: one byte per unit, '?' outside ASCII.
std::vector<std::uint8_t> ansi_of(const std::vector<std::uint8_t>& unicode_block) {
  std::vector<std::uint8_t> out;
  for (char16_t u : utf16_from_block(unicode_block))
    out.push_back(u < 0x80 ? std::uint8_t(u) : '?');
  out.push_back(0);
  return out;
}

}  // namespace

// Reads the owner without locking, so the caller must already hold the mutex.
bool SimClipboard::opened_by(const Owner& owner) const {
  return owner_ && *owner_ == owner;
}

SysStatus SimClipboard::open_as(const Owner& owner) {
  std::lock_guard lock(mutex_);
  // Opening again as the same owner succeeds and is not counted: one close ends it.
  if (held_by_other_ || (owner_ && *owner_ != owner)) {
    return SystemError{error_access_denied, "Access is denied."};
  }
  owner_ = owner;
  return {};
}

SysStatus SimClipboard::close_as(const Owner& owner) {
  std::lock_guard lock(mutex_);
  if (!opened_by(owner)) return not_open();
  owner_.reset();
  return {};
}

SysStatus SimClipboard::empty_as(const Owner& owner) {
  std::lock_guard lock(mutex_);
  if (!opened_by(owner)) return not_open();
  if (fail_empty_) return SystemError{error_access_denied, "Access is denied."};
  data_.clear();
  ++sequence_;
  return {};
}

SysStatus SimClipboard::is_format_available(ClipboardFormat format) {
  std::lock_guard lock(mutex_);
  // Text in Unicode form also answers for CF_TEXT, matching the conversion done when the data is
  // read.
  if (data_.contains(format) || (format == cf_text && data_.contains(cf_unicodetext))) return {};
  return SystemError{0, "The format is not on the clipboard."};
}

SysResult<std::vector<std::uint8_t>> SimClipboard::get_data_as(const Owner& owner,
                                                               ClipboardFormat format) {
  std::lock_guard lock(mutex_);
  if (!opened_by(owner)) return not_open();
  // A stored block wins over synthesis, so CF_TEXT set explicitly comes back byte for byte.
  if (const auto found = data_.find(format); found != data_.end()) return found->second;
  if (format == cf_text) {
    if (const auto unicode = data_.find(cf_unicodetext); unicode != data_.end()) {
      return ansi_of(unicode->second);
    }
  }
  return SystemError{0, "The format is not on the clipboard."};
}

ClipboardWrite SimClipboard::set_data_as(const Owner& owner, ClipboardFormat format,
                                         std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // Checked before ownership, so the injected failure is reported even to a caller that has not
  // opened the clipboard.
  if (fail_allocation_) return ClipboardWrite::out_of_memory;
  if (!opened_by(owner) || format == 0) return ClipboardWrite::refused;
  // Replaces an earlier block of the same format and leaves the other formats alone.
  data_[format].assign(bytes.begin(), bytes.end());
  ++sequence_;
  return ClipboardWrite::done;
}

ClipboardFormat SimClipboard::register_format(std::string_view name) {
  std::lock_guard lock(mutex_);
  if (fail_registration_ || name.empty()) return 0;
  std::string key;
  for (char c : name) key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // `emplace` leaves an existing entry untouched, so a name registered twice, in whatever letter
  // case, gets its first number back and uses up no new one.
  const auto [entry, added] = registered_.emplace(key, next_format_);
  if (added) ++next_format_;
  return entry->second;
}

std::uint32_t SimClipboard::sequence_number() {
  std::lock_guard lock(mutex_);
  return sequence_;
}

void SimClipboard::hold_open_by_other_program(bool held) {
  std::lock_guard lock(mutex_);
  held_by_other_ = held;
}

void SimClipboard::fail_empty(bool fail) {
  std::lock_guard lock(mutex_);
  fail_empty_ = fail;
}

void SimClipboard::fail_allocation(bool fail) {
  std::lock_guard lock(mutex_);
  fail_allocation_ = fail;
}

void SimClipboard::fail_registration(bool fail) {
  std::lock_guard lock(mutex_);
  fail_registration_ = fail;
}

std::vector<ClipboardFormat> SimClipboard::formats() const {
  std::lock_guard lock(mutex_);
  std::vector<ClipboardFormat> out;
  for (const auto& [format, block] : data_) out.push_back(format);
  return out;
}

std::optional<std::vector<std::uint8_t>> SimClipboard::block(ClipboardFormat format) const {
  std::lock_guard lock(mutex_);
  const auto found = data_.find(format);
  if (found == data_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> SimClipboard::unicode_text() const {
  std::lock_guard lock(mutex_);
  const auto found = data_.find(cf_unicodetext);
  if (found == data_.end()) return std::nullopt;
  return utf16_to_utf8(utf16_from_block(found->second));
}

bool SimClipboard::is_open() const {
  std::lock_guard lock(mutex_);
  return owner_.has_value() || held_by_other_;
}

void SimClipboard::place(const std::map<ClipboardFormat, std::vector<std::uint8_t>>& blocks) {
  std::lock_guard lock(mutex_);
  data_ = blocks;
  // Counts one change for the emptying and one per block: placing two blocks raises the number by
  // 3. Neither the owner nor the injected failures are consulted.
  sequence_ += 1 + static_cast<std::uint32_t>(blocks.size());
}

}  // namespace quillet::platform::sim
