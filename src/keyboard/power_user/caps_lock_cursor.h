// The caps-lock cursor indicator: while Caps Lock is on (and the power-user
// keys turn Caps Lock into Enter), the text cursor is a red I-beam and the
// arrow, hand, cross, move and unavailable cursors are red-tinted copies of
// themselves; when Caps Lock goes off, or either setting is off, the system
// cursors are restored from the user's scheme.
//
// Replaced system cursors outlive the program, so while they are replaced a
// mark file exists: it is written before the first cursor is replaced and
// removed after they are restored. `restore_at_exit` is the program's restore
// step for every way it ends that it can handle; `recover_at_start` restores
// the cursors that an earlier run left replaced (the mark survived a crash or
// a kill).
//
// Updates run on worker threads, never on the hook thread (they write the
// mark). One lock orders updates, the restore step and the recovery.
#pragma once

#include <filesystem>
#include <mutex>

#include "core/clock.h"
#include "keyboard/shared/shared_values.h"
#include "platform/input_synth.h"
#include "platform/system_cursors.h"
#include "storage/storage.h"

namespace quillet::keyboard {

struct CapsLockCursorParts {
  platform::SystemCursors& cursors;
  // The Caps Lock key state.
  platform::InputSynth& input;
  // The settings.
  storage::Storage& storage;
  core::Clock& clock;
  // CAPS_CURSOR_REPLACED.
  SharedValues& values;
  // The mark file, e.g. "cursors-replaced" in the data folder.
  std::filesystem::path mark;
};

class CapsLockCursor {
 public:
  explicit CapsLockCursor(CapsLockCursorParts parts);
  CapsLockCursor(const CapsLockCursor&) = delete;
  CapsLockCursor& operator=(const CapsLockCursor&) = delete;

  // Brings the cursors in line with the Caps Lock state and the settings;
  // settings that cannot be read change nothing.
  void update_caps_lock_cursor();
  // The hook thread's start-up worker: waits 500 ms, then updates once.
  void init_caps_lock_indicator();
  // Restores the system cursors when they are replaced and removes the mark.
  void restore_at_exit();
  // At start-up, before the indicator's first update: when the mark of an
  // earlier run is there, restores the system cursors and removes it. True
  // when it restored them.
  bool recover_at_start();

 private:
  void replace_cursors();
  void restore_locked();

  CapsLockCursorParts parts_;
  std::mutex mutex_;
};

}  // namespace quillet::keyboard
