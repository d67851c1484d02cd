/*
 * Swaps the system cursors as Caps Lock changes and puts them back at exit or after a run that
 * ended early. An update compares the settings and the key state with the shared
 * caps_cursor_replaced flag and acts only when they differ. Updates, the exit step and the
 * recovery take mutex_ themselves, while replace_cursors and restore_locked expect it to be held.
 * restore_locked clears the flag; after replace_cursors the caller sets it.
 */
#include "keyboard/power_user/caps_lock_cursor.h"

#include <array>
#include <string>
#include <system_error>
#include <utility>

#include "core/files.h"
#include "core/log.h"
#include "keyboard/power_user/cursor_images.h"

namespace quillet::keyboard {
namespace {

namespace ocr = platform::ocr;

constexpr std::array<platform::SystemCursorId, 5> kTintedCursors{ocr::normal, ocr::hand, ocr::cross,
                                                                 ocr::sizeall, ocr::no};

}  // namespace

CapsLockCursor::CapsLockCursor(CapsLockCursorParts parts) : parts_(std::move(parts)) {}

void CapsLockCursor::update_caps_lock_cursor() {
  // Held to the end, as `settings` refers into it, and taken before mutex_. The other holders of
  // mutex_ take no storage lock.
  auto snapshot = parts_.storage.read_lock_snippets();
  if (!snapshot) return;
  const storage::Settings& settings = (*snapshot)->root().settings;
  std::lock_guard lock(mutex_);
  std::atomic<bool>& replaced = parts_.values.caps_cursor_replaced;
  if (!settings.power_user_enabled || !settings.caps_lock_as_enter) {
    if (replaced.load()) restore_locked();
    return;
  }
  const bool caps_on =
      (parts_.input.key_state(platform::vk::capital) & platform::key_state_toggled) != 0;
  // The flag test matters: a second replacement would load cursors that are already tinted and
  // tint them again.
  if (caps_on && !replaced.load()) {
    replace_cursors();
    replaced.store(true);
  } else if (!caps_on && replaced.load()) {
    restore_locked();
  }
}

void CapsLockCursor::init_caps_lock_indicator() {
  parts_.clock.sleep(std::chrono::milliseconds(500));
  update_caps_lock_cursor();
}

void CapsLockCursor::restore_at_exit() {
  std::lock_guard lock(mutex_);
  if (parts_.values.caps_cursor_replaced.load()) restore_locked();
}

bool CapsLockCursor::recover_at_start() {
  std::lock_guard lock(mutex_);
  std::error_code error;
  if (!std::filesystem::exists(parts_.mark, error)) return false;
  core::log_err(core::LogTag::power_user,
                "Restoring the system cursors that an earlier run left replaced");
  // The mark alone decides here, because the flag does not outlive the process that set it.
  restore_locked();
  return true;
}

void CapsLockCursor::replace_cursors() {
  // The mark goes first: a crash between the two leaves a mark and normal
  // cursors, which the next start restores harmlessly.
  core::Status marked = core::create_parent_folder(parts_.mark);
  if (marked) marked = core::write_file_atomic(parts_.mark, "caps-lock cursors\n");
  // A failed mark is only logged, and the cursors are replaced all the same.
  if (!marked) {
    core::log_err(core::LogTag::power_user,
                  "Failed to write the cursor mark: " + marked.error().text());
  }
  platform::SystemCursors& cursors = parts_.cursors;
  (void)cursors.replace(ocr::ibeam, red_ibeam());
  for (const platform::SystemCursorId id : kTintedCursors) {
    const std::optional<platform::CursorImage> current = cursors.load(id);
    // A cursor that cannot be loaded keeps its present look.
    if (!current) continue;
    (void)cursors.replace(id, tinted_copy(*current));
  }
}

void CapsLockCursor::restore_locked() {
  (void)parts_.cursors.restore_all();
  parts_.values.caps_cursor_replaced.store(false);
  std::error_code error;
  std::filesystem::remove(parts_.mark, error);
}

}  // namespace quillet::keyboard
