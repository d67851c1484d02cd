// Password auto-insert on the simulated desktop: both roads' key scripts with
// their timing, the login form they leave, the private clipboard formats, the
// password taken off the clipboard after its paste, the stop on a clipboard
// that stays busy, and the use counts.
#include "expansion/password_insert.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "expansion/secret_clipboard.h"
#include "platform/sim/sim_desktop.h"
#include "platform/utf16.h"
#include "shell/sim/recording_app.h"
#include "storage/support/storage_fixture.h"

namespace quillet::expansion {
namespace {

namespace vk = platform::vk;
using std::chrono::milliseconds;

constexpr std::string_view kPassword = "s3cr\xC3\xA9t \xF0\x9F\x94\x91";  // "s3crét 🔑"

Login login(std::optional<std::string> username, bool insert_username, bool submit) {
  return {std::move(username), crypto::SecretBytes::from_text(kPassword), insert_username, submit};
}

std::string key_name(platform::VirtualKey key) {
  switch (key) {
    case vk::back:
      return "Back";
    case vk::tab:
      return "Tab";
    case vk::return_key:
      return "Enter";
    case vk::control:
    case vk::lcontrol:
      return "Ctrl";
    default:
      return key == vk::letter('V') ? "V" : "key " + std::to_string(key);
  }
}

enum class Road { typed, picked };

class PasswordInsertTest : public ::testing::Test {
 protected:
  PasswordInsertTest() {
    form = desktop.open_form();
    desktop.hook().set_callback([this](const platform::HookEvent& event) {
      if (event.kind == platform::HookEventKind::key_press && event.injected) {
        const auto at =
            std::chrono::duration_cast<milliseconds>(store.clock.monotonic_now() - start_);
        std::lock_guard lock(mutex_);
        script_.push_back(std::to_string(at.count()) + " " + key_name(event.key));
      }
      return std::optional<platform::HookEvent>(event);
    });
    EXPECT_TRUE(desktop.hook().install_keyboard_hook().ok());
    EXPECT_TRUE(store.storage->unprotected_passwords_store()
                    .change([](storage::UnprotectedPasswordData& root) {
                      storage::UnprotectedPassword p;
                      p.id = "p1";
                      p.abbreviation = "pw";
                      p.password = crypto::SecretBytes::from_text(kPassword);
                      root.passwords.push_back(p);
                    })
                    .ok());
  }

  // The user types the abbreviation and a blank into the first field.
  void type_abbreviation() {
    desktop.type("pw ");
    start_ = store.clock.monotonic_now();
  }
  void insert(Road road, const Login& l) {
    if (road == Road::typed) {
      insert_typed_vault_entry(services, vault_clipboard, l, 3);
    } else {
      insert_picked_vault_entry(services, vault_clipboard, l, 3);
    }
  }
  std::string field(std::size_t index) {
    return platform::utf16_to_utf8(form.app->field(index).text());
  }
  std::vector<std::string> script() {
    std::lock_guard lock(mutex_);
    return script_;
  }
  void clear_script() {
    std::lock_guard lock(mutex_);
    script_.clear();
  }
  std::uint32_t uses() {
    return store.storage->unprotected_passwords_store().snapshot().value()[0].use_count;
  }
  std::vector<std::size_t> call_sizes() {
    std::vector<std::size_t> sizes;
    for (const auto& call : desktop.sent_inputs()) sizes.push_back(call.size());
    return sizes;
  }

  core::LogCapture log;
  testing_support::StorageFixture store;
  platform::sim::SimDesktop desktop{store.clock};
  std::shared_ptr<shell::sim::RecordingApp> app = std::make_shared<shell::sim::RecordingApp>();
  VaultPasswordOnClipboard vault_clipboard;
  ExpansionServices services{desktop, store.clock, *store.storage, app};
  platform::sim::FormWindow form;

 private:
  std::mutex mutex_;
  std::vector<std::string> script_;
  core::MonotonicTime start_{};
};

struct ScriptCase {
  Road road;
  std::optional<std::string> username;
  bool insert_username;
  bool submit;
  std::vector<std::string> script;
  std::string first_field;  // the second field holds the password when there is a Tab
};

// Each key press with its time (ms after the worker started), and the form the
// keys leave.
TEST_F(PasswordInsertTest, FillsTheLoginFormOnBothRoads) {
  using S = std::vector<std::string>;
  const S typed_erase = {"20 Back", "20 Back", "20 Back"};
  const S picked_erase = {"100 Back", "105 Back", "110 Back"};
  auto with = [](S head, const S& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  const std::vector<ScriptCase> cases = {
      {Road::typed, "ann", true, true,
       with(typed_erase, {"40 Ctrl", "40 V", "60 Tab", "90 Ctrl", "90 V", "120 Enter"}), "ann"},
      {Road::typed, "ann", true, false,
       with(typed_erase, {"40 Ctrl", "40 V", "60 Tab", "90 Ctrl", "90 V"}), "ann"},
      // No user name, or the flag off: only the password, no Tab.
      {Road::typed, std::nullopt, true, false, with(typed_erase, {"40 Ctrl", "40 V"}), ""},
      {Road::typed, "ann", false, true, with(typed_erase, {"40 Ctrl", "40 V", "70 Enter"}), ""},
      // An empty user name counts: an empty paste, then Tab.
      {Road::typed, "", true, false,
       with(typed_erase, {"40 Ctrl", "40 V", "60 Tab", "90 Ctrl", "90 V"}), ""},
      {Road::picked, "ann", true, true,
       with(picked_erase, {"165 Ctrl", "165 V", "225 Tab", "325 Ctrl", "325 V", "385 Enter"}),
       "ann"},
      {Road::picked, std::nullopt, true, true,
       with(picked_erase, {"165 Ctrl", "165 V", "225 Enter"}), ""},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.road == Road::typed ? "typed " : "picked ") << c.username.value_or("<none>")
                 << " " << c.insert_username << c.submit);
    form = desktop.open_form();
    type_abbreviation();
    const std::size_t calls_before = desktop.sent_inputs().size();
    insert(c.road, login(c.username, c.insert_username, c.submit));
    EXPECT_EQ(script(), c.script);
    const bool tabbed = c.insert_username && c.username;
    EXPECT_EQ(field(0), tabbed ? c.first_field : std::string(kPassword));
    EXPECT_EQ(field(1), tabbed ? std::string(kPassword) : "");
    const auto& submissions = form.app->submissions();
    EXPECT_EQ(submissions.size(), c.submit ? 1u : 0u);
    if (c.submit && !submissions.empty()) {
      EXPECT_EQ(platform::utf16_to_utf8(submissions[0][tabbed ? 1 : 0]), kPassword);
    }
    // The typed road batches the Backspaces and each Ctrl+V; the picked one
    // sends one record per call.
    const auto sent = desktop.sent_inputs();
    for (std::size_t i = calls_before; i < sent.size(); ++i) {
      if (c.road == Road::picked) {
        EXPECT_EQ(sent[i].size(), 1u);
      }
    }
    if (c.road == Road::typed) {
      EXPECT_EQ(sent[calls_before].size(), 6u);
    }
    // A second after the paste the password is no longer on the clipboard.
    EXPECT_EQ(desktop.sim_clipboard().unicode_text(), std::nullopt);
    EXPECT_TRUE(desktop.sim_clipboard().formats().empty());
    desktop.close_window(form.frame);
    clear_script();
  }
  EXPECT_TRUE(log.out_lines().empty());
  EXPECT_TRUE(log.err_lines().empty());
  EXPECT_TRUE(app->events().empty());
}

// Where no key pastes (xterm), the user name and the password are typed and
// the clipboard is never touched.
TEST_F(PasswordInsertTest, AWindowThatTakesNoPasteFromAKeyGetsTheLoginTyped) {
  for (const Road road : {Road::typed, Road::picked}) {
    form = desktop.open_form(u"xterm", 2, platform::PasteKeys::type_text);
    type_abbreviation();
    desktop.sim_clipboard().place({});
    const std::uint32_t sequence = desktop.sim_clipboard().sequence_number();
    insert(road, login("ann", true, true));
    EXPECT_EQ(field(0), "ann");
    EXPECT_EQ(field(1), kPassword);
    ASSERT_EQ(form.app->submissions().size(), 1u);
    EXPECT_EQ(desktop.sim_clipboard().sequence_number(), sequence);
    EXPECT_TRUE(desktop.sim_clipboard().formats().empty());
    desktop.close_window(form.frame);
  }
}

TEST_F(PasswordInsertTest, PlacesThePasswordAsPrivateClipboardContent) {
  platform::sim::SimClipboard& clipboard = desktop.sim_clipboard();
  auto sequence = write_password_to_clipboard(clipboard, crypto::SecretBytes::from_text(kPassword));
  ASSERT_TRUE(sequence.ok());
  EXPECT_EQ(*sequence, clipboard.sequence_number());
  EXPECT_EQ(clipboard.unicode_text(), kPassword);
  const std::vector<std::uint8_t> zero(4, 0);
  EXPECT_EQ(clipboard.block(clipboard.register_format(history_format)), zero);
  EXPECT_EQ(clipboard.block(clipboard.register_format(cloud_format)), zero);
  EXPECT_TRUE(clipboard.block(clipboard.register_format(exclude_from_monitors_format)));
  EXPECT_EQ(clipboard.formats().size(), 4u);

  // Without registered formats the text still goes on.
  clipboard.fail_registration(true);
  ASSERT_TRUE(write_password_to_clipboard(clipboard, crypto::SecretBytes::from_text("x")).ok());
  EXPECT_EQ(clipboard.formats(), std::vector<platform::ClipboardFormat>{platform::cf_unicodetext});
  clipboard.fail_registration(false);

  // A failed write says nothing of the password.
  clipboard.fail_allocation(true);
  auto failed = write_password_to_clipboard(clipboard, crypto::SecretBytes::from_text(kPassword));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "Failed to allocate memory");
}

TEST_F(PasswordInsertTest, LeavesTheClipboardAloneWhenSomethingReplacedThePassword) {
  type_abbreviation();
  // Another program copies something half a second after the paste.
  store.clock.run_at(store.clock.monotonic_now() + milliseconds(600), [this] {
    desktop.sim_clipboard().place({{platform::cf_unicodetext, platform::utf16_block(u"mine")}});
  });
  insert(Road::typed, login("ann", true, false));
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "mine");
  EXPECT_EQ(field(1), kPassword);
}

TEST_F(PasswordInsertTest, ClearsTheClipboardOnceAnotherProgramLetsGoOfIt) {
  type_abbreviation();
  const auto paste = store.clock.monotonic_now() + milliseconds(90);
  store.clock.run_at(paste + milliseconds(990),
                     [this] { desktop.sim_clipboard().hold_open_by_other_program(true); });
  store.clock.run_at(paste + milliseconds(1015),
                     [this] { desktop.sim_clipboard().hold_open_by_other_program(false); });
  insert(Road::typed, login("ann", true, false));
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), std::nullopt);
}

// The vault locks half a second after the paste, while the password is still
// on the clipboard: a vault entry's is taken off at once, on either road; an
// unprotected password is not the vault's and stays for its second. A lock
// once the password is gone leaves what the user copied since alone.
TEST_F(PasswordInsertTest, ALockTakesAVaultEntrysPasswordOffTheClipboardAtOnce) {
  struct Case {
    std::string name;
    std::function<void(const Login&)> insert;
    std::optional<std::string> left_by_the_lock;
  };
  const std::vector<Case> cases{
      {"typed vault entry",
       [&](const Login& l) { insert_typed_vault_entry(services, vault_clipboard, l, 3); },
       std::nullopt},
      {"picked vault entry",
       [&](const Login& l) { insert_picked_vault_entry(services, vault_clipboard, l, 3); },
       std::nullopt},
      {"typed unprotected password",
       [&](const Login& l) { insert_typed_unprotected_password(services, "p1", l, 3); },
       std::string(kPassword)},
      {"picked unprotected password",
       [&](const Login& l) { insert_picked_unprotected_password(services, l, 3); },
       std::string(kPassword)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    form = desktop.open_form();
    type_abbreviation();
    std::optional<std::string> after_lock = "no lock";
    store.clock.run_at(store.clock.monotonic_now() + milliseconds(500), [&] {
      EXPECT_EQ(desktop.sim_clipboard().unicode_text(), kPassword);
      EXPECT_TRUE(vault_clipboard.take_off(desktop.sim_clipboard()).ok());
      after_lock = desktop.sim_clipboard().unicode_text();
    });
    c.insert(login(std::nullopt, false, false));
    EXPECT_EQ(field(0), kPassword);
    EXPECT_EQ(after_lock, c.left_by_the_lock);
    EXPECT_EQ(desktop.sim_clipboard().unicode_text(), std::nullopt);
    desktop.close_window(form.frame);
  }
  desktop.sim_clipboard().place({{platform::cf_unicodetext, platform::utf16_block(u"mine")}});
  EXPECT_TRUE(vault_clipboard.take_off(desktop.sim_clipboard()).ok());
  EXPECT_EQ(desktop.sim_clipboard().unicode_text(), "mine");
}

// A clipboard that stays busy stops the worker before the next key: neither
// the old clipboard is pasted nor the form submitted.
TEST_F(PasswordInsertTest, StopsBeforeAnyFurtherKeyWhenTheClipboardStaysBusy) {
  for (const bool busy_at_username : {true, false}) {
    SCOPED_TRACE(busy_at_username ? "user name" : "password");
    form = desktop.open_form();
    desktop.sim_clipboard().place({{platform::cf_unicodetext, platform::utf16_block(u"old")}});
    type_abbreviation();
    const std::size_t calls_before = desktop.sent_inputs().size();
    if (busy_at_username) {
      desktop.sim_clipboard().hold_open_by_other_program(true);
    } else {
      // Busy from the moment the user name was pasted and tabbed over.
      store.clock.run_at(store.clock.monotonic_now() + milliseconds(61),
                         [this] { desktop.sim_clipboard().hold_open_by_other_program(true); });
    }
    insert_typed_unprotected_password(services, "p1", login("ann", true, true), 3);
    desktop.sim_clipboard().hold_open_by_other_program(false);
    const auto sent = desktop.sent_inputs();
    const std::vector<std::vector<platform::Input>> after(sent.begin() + calls_before, sent.end());
    ASSERT_FALSE(after.empty());
    if (busy_at_username) {
      EXPECT_EQ(after.size(), 1u);  // the Backspaces only
      EXPECT_EQ(field(0), "");
    } else {
      EXPECT_EQ(after.size(), 4u);  // Backspaces, Ctrl+V, Tab down and up
      EXPECT_EQ(field(0), "ann");
      EXPECT_EQ(field(1), "");
    }
    EXPECT_TRUE(form.app->submissions().empty());
    EXPECT_EQ(uses(), 0u);
    desktop.close_window(form.frame);
  }
}

TEST_F(PasswordInsertTest, OnlyTheTypedUnprotectedPasswordRaisesItsUseCount) {
  type_abbreviation();
  insert_typed_unprotected_password(services, "p1", login("ann", true, false), 3);
  insert_typed_unprotected_password(services, "p1", login("ann", true, false), 0);
  EXPECT_EQ(uses(), 2u);
  insert_picked_unprotected_password(services, login("ann", true, false), 0);
  insert_picked_vault_entry(services, vault_clipboard, login("ann", true, false), 0);
  insert_typed_vault_entry(services, vault_clipboard, login("ann", true, false), 0);
  EXPECT_EQ(uses(), 2u);
  insert_typed_unprotected_password(services, "gone", login("ann", true, false), 0);
  EXPECT_EQ(uses(), 2u);
  EXPECT_FALSE(store.read("vault.json"));
  const auto file = store.read("unprotected_passwords.json");
  ASSERT_TRUE(file);
  EXPECT_NE(file->find("\"useCount\": 2"), std::string::npos);
}

}  // namespace
}  // namespace quillet::expansion
