/*
 * Fills a login form with keys and then removes the password from the clipboard. An Insertion does
 * both for one login: fill() erases the abbreviation, enters the user name if wanted, then the
 * password, and returns how the password went in; clear_later() needs that answer to know whether
 * and when to clear. A Pacing lets the same code serve both roads, and a vault pointer, null for
 * unprotected passwords, selects how the password is placed and taken off. A failed clipboard
 * write ends fill() with no result, and then neither clearing nor counting follows.
 */
#include "expansion/password_insert.h"

#include "expansion/clipboard_writers.h"
#include "expansion/input_steps.h"
#include "expansion/paste.h"
#include "expansion/secret_clipboard.h"

namespace quillet::expansion {
namespace {

using std::chrono::milliseconds;
namespace vk = platform::vk;

// The waits of one road, and whether it batches or taps its keys.
struct Pacing {
  bool batched;
  milliseconds before_erase;
  // Read on the batched road alone; tapped Backspaces already pause after each one, hence the 0 in
  // kPicked.
  milliseconds after_erase;
  // Also the wait before text that is typed instead of pasted.
  milliseconds before_paste;
  milliseconds after_username_paste;
  milliseconds after_tab;
  milliseconds before_submit;
};

constexpr Pacing kTyped{true,
                        milliseconds(20),
                        milliseconds(10),
                        milliseconds(10),
                        milliseconds(20),
                        milliseconds(20),
                        milliseconds(30)};
constexpr Pacing kPicked{false,
                         milliseconds(100),
                         milliseconds(0),
                         milliseconds(50),
                         milliseconds(50),
                         milliseconds(50),
                         milliseconds(50)};

// The password's paste: the clipboard's sequence number that our write left,
// and when it was pasted; or that it was typed, without the clipboard.
struct PastedPassword {
  // Stays 0 when the password was typed; on_clipboard is then false and the number goes unread.
  std::uint32_t sequence = 0;
  core::MonotonicTime at{};
  bool on_clipboard = true;
};

// Keeps references to the services and the pacing and a plain pointer to the vault's object,
// owning none of them, so all must outlive it.
class Insertion {
 public:
  // `vault` for a vault entry's password, which a lock of the vault takes off
  // the clipboard; none for an unprotected password.
  Insertion(const ExpansionServices& services, const Pacing& pacing,
            VaultPasswordOnClipboard* vault)
      : s_(services), pacing_(pacing), vault_(vault) {}

  // Runs the keys; the password's paste, or none when a clipboard write failed
  // and the worker stopped.
  std::optional<PastedPassword> fill(const Login& login, std::size_t chars_to_delete) {
    erase(chars_to_delete);
    // Asked once, after erasing, and used for both fields, so one fill does not mix typing and
    // pasting.
    const platform::PasteKeys keys = paste_keys(s_.desktop);
    const bool typed = keys == platform::PasteKeys::type_text;
    if (login.auto_insert_username && login.username) {
      const std::string& username = *login.username;
      if (typed) {
        type(username);
      } else {
        const core::Status written = with_open_retries(
            s_.clock, [&] { return write_plain_text(s_.desktop.clipboard(), username); });
        if (!written) return std::nullopt;
        paste(keys);
        // The password's write must not overtake the user name's paste where
        // the application fetches the clipboard later (X11).
        (void)s_.desktop.clipboard().wait_until_taken(paste_take_limit);
      }
      s_.clock.sleep(pacing_.after_username_paste);
      press_release_key(s_.desktop.input(), vk::tab);
      s_.clock.sleep(pacing_.after_tab);
    }
    PastedPassword pasted;
    if (typed) {
      type(login.password.text());
      pasted = {0, s_.clock.monotonic_now(), false};
    } else {
      // with_open_retries hands back a Status alone, so the sequence number leaves the lambda
      // through this variable, set by the attempt that succeeds.
      std::uint32_t sequence = 0;
      const core::Status written = with_open_retries(s_.clock, [&]() -> core::Status {
        platform::Clipboard& clipboard = s_.desktop.clipboard();
        auto placed = vault_ ? vault_->place(clipboard, login.password)
                             : write_password_to_clipboard(clipboard, login.password);
        if (!placed) return placed.error();
        sequence = *placed;
        return {};
      });
      if (!written) return std::nullopt;
      paste(keys);
      // The time is read after the paste keys, so the wait for the user's modifiers does not
      // shorten the password's stay on the clipboard.
      pasted = {sequence, s_.clock.monotonic_now(), true};
    }
    if (login.auto_submit) {
      s_.clock.sleep(pacing_.before_submit);
      press_release_key(s_.desktop.input(), vk::return_key);
    }
    return pasted;
  }

  // Takes the password off the clipboard a while after its paste, unless
  // something else was placed there since.
  void clear_later(const PastedPassword& pasted) {
    if (!pasted.on_clipboard) return;
    // The delay runs from the paste, so the time spent on Enter counts toward it: pasted at 5000
    // ms and called at 5050 ms, this sleeps 950 ms. When the due time has already passed, the
    // sleep is skipped.
    const auto due = pasted.at + password_clear_delay;
    if (const auto now = s_.clock.monotonic_now(); now < due) s_.clock.sleep(due - now);
    (void)with_open_retries(s_.clock, [&] {
      platform::Clipboard& clipboard = s_.desktop.clipboard();
      // The clearing must mirror the placing in fill(): what the vault's object placed, it takes
      // off, given the number that write left.
      return vault_ ? vault_->take_off(clipboard, pasted.sequence)
                    : clear_clipboard_if_unchanged(clipboard, pasted.sequence);
    });
  }

 private:
  void erase(std::size_t n) {
    s_.clock.sleep(pacing_.before_erase);
    wait_until_user_modifiers_up(s_.desktop.input(), s_.clock);
    if (pacing_.batched) {
      (void)send_backspaces(s_.desktop.input(), n);
      s_.clock.sleep(pacing_.after_erase);
    } else {
      tap_backspaces(s_.desktop.input(), s_.clock, n);
    }
  }

  void paste(platform::PasteKeys keys) {
    s_.clock.sleep(pacing_.before_paste);
    // Comes after the sleep, since a modifier pressed during it would otherwise join the paste
    // keys.
    wait_until_user_modifiers_up(s_.desktop.input(), s_.clock);
    if (pacing_.batched) {
      (void)send_paste(s_.desktop.input(), keys);
    } else {
      tap_paste(s_.desktop.input(), s_.clock, keys);
    }
  }

  void type(std::string_view text) {
    s_.clock.sleep(pacing_.before_paste);
    wait_until_user_modifiers_up(s_.desktop.input(), s_.clock);
    (void)type_text(s_.desktop.input(), s_.clock, text);
  }

  const ExpansionServices& s_;
  const Pacing& pacing_;
  VaultPasswordOnClipboard* vault_;
};

// Fills the form, then takes the password off the clipboard.
void insert(const ExpansionServices& services, const Pacing& pacing,
            VaultPasswordOnClipboard* vault, const Login& login, std::size_t chars_to_delete) {
  Insertion insertion(services, pacing, vault);
  if (auto pasted = insertion.fill(login, chars_to_delete)) insertion.clear_later(*pasted);
}

}  // namespace

void insert_typed_vault_entry(const ExpansionServices& services,
                              VaultPasswordOnClipboard& vault_clipboard, const Login& login,
                              std::size_t chars_to_delete) {
  insert(services, kTyped, &vault_clipboard, login, chars_to_delete);
}

void insert_typed_unprotected_password(const ExpansionServices& services, std::string_view id,
                                       const Login& login, std::size_t chars_to_delete) {
  // Does not go through insert(), because the use count goes up between filling and clearing;
  // raised after clearing, it would come about a second later.
  Insertion insertion(services, kTyped, nullptr);
  auto pasted = insertion.fill(login, chars_to_delete);
  // A fill that stopped leaves the use count as it was.
  if (!pasted) return;
  (void)bump_unprotected_password_use_count(services.storage, id);
  insertion.clear_later(*pasted);
}

void insert_picked_vault_entry(const ExpansionServices& services,
                               VaultPasswordOnClipboard& vault_clipboard, const Login& login,
                               std::size_t chars_to_delete) {
  insert(services, kPicked, &vault_clipboard, login, chars_to_delete);
}

void insert_picked_unprotected_password(const ExpansionServices& services, const Login& login,
                                        std::size_t chars_to_delete) {
  insert(services, kPicked, nullptr, login, chars_to_delete);
}

core::Status bump_unprotected_password_use_count(storage::Storage& storage, std::string_view id) {
  return storage.unprotected_passwords_store().bump_use_count(id);
}

}  // namespace quillet::expansion
