// The vault's passwords in the real program after Lock Now, used as a person
// uses it in a desktop session: the main window's vault unlocked with the
// master password, an entry added with its password, the entry's
// abbreviation typed into a text client (its password pasted through the
// clipboard), then Lock Now. The program then leaves no core (its core size
// limit is zero) and cannot be read by another program of the same user (it
// made itself not dumpable); read as root, with the capability to trace any
// process, its memory holds no piece of either password outside the web
// engine's own copies of the messages that the page posted (the engine's
// buffers, out of the program's reach; each is a whole message text, as the
// page wrote it).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/crypto/secret.h"
#include "core/executor.h"
#include "core/random.h"
#include "desktop_checks.h"
#include "platform/x11/support/window_watch.h"
#include "process_memory.h"
#include "quillet_user.h"
#include "storage/vault_lifecycle.h"
#include "storage/vault_state.h"
#include "support/child_process.h"
#include "x11_e2e_fixture.h"

namespace quillet::testing_support {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Random-looking, so that no piece of them stands in any other text.
constexpr std::string_view kMaster = "Xq7mZ2vR9kL4wP8nT3";
constexpr std::string_view kEntryPassword = "Ru3Ve8Kz1Nd6Qa9Ws2Ey";
// Runs a program without the capability to trace any process, for it and
// the programs it starts.
const std::vector<std::string> kWithoutTracing = {"setpriv", "--bounding-set=-sys_ptrace",
                                                  "--inh-caps=-sys_ptrace"};

// Where the main window's page puts what the test uses, from the window's
// top-left corner (its 1000 x 700 page): the vault's tab, the button at the
// foot of the list ("Open Protected Vault", then "+ New Password" while the
// vault is open), the lock screen's "Unlock" and its password field, the
// editor's "Save" and "Lock Now". The buttons' colours are read at their
// left ends, away from their labels.
constexpr WindowPlace kVaultTab{357, 58};
constexpr WindowPlace kListFoot{30, 637};
constexpr WindowPlace kUnlockButton{30, 307};
constexpr WindowPlace kPasswordField{150, 267};
constexpr WindowPlace kSave{680, 66};
constexpr WindowPlace kLockNow{324, 141};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether a piece (at `at` of the password's form) stands inside a copy of
// the JSON text the page wrote: right after "password":" and the password's
// beginning. The program itself holds a password only as the bare text
// (wiped), never in the page's form.
bool in_a_message_copy(const MemoryHit& hit, const std::string& form, std::size_t at) {
  const bool wide = form.size() > 1 && form[1] == '\0';
  const std::string key = wide ? utf16le("\"password\":\"") : "\"password\":\"";
  return hit.before.ends_with(key + form.substr(0, at));
}

std::string printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) text += c >= 0x20 && c < 0x7f ? c : '.';
  return text;
}

class VaultMemoryTest : public X11QuilletTest {
 protected:
  void SetUp() override {
    X11QuilletTest::SetUp();
    if (IsSkipped()) return;
    // As a user's programs do, the program runs without the capability to
    // trace any process (root's programs have it, and with it read every
    // process whatever it allows); so does the ordinary process that shows
    // that a peer does read one that allows it.
    std::string error;
    const std::optional<std::string> program = release_program(error);
    ASSERT_TRUE(program) << error;
    const fs::path wrapper = quillet_.root() / "bin" / "quillet";
    fs::create_directories(wrapper.parent_path());
    // A desktop that lets programs leave cores: the program itself says no.
    std::ofstream script(wrapper);
    script << "#!/bin/sh\nulimit -S -c unlimited\nexec";
    for (const std::string& word : kWithoutTracing) script << " " << word;
    script << " " << *program << " \"$@\"\n";
    script.close();
    fs::permissions(wrapper, fs::perms(0755));
    quillet_.use_program(wrapper.string());
    // The vault exists before the start; the page opens it.
    core::SystemClock clock;
    core::SystemRandom random;
    core::SerialExecutor executor;
    storage::VaultState vault(
        storage::VaultServices{quillet_.data_folder(), clock, random, executor, {}, {}});
    ASSERT_TRUE(storage::vault_create(vault, crypto::SecretBytes::from_text(kMaster)).ok());
  }

  // Clicks the place in the main window, once the pointer is over it.
  void click(WindowPlace place) { ASSERT_TRUE(user_->click_main_window(place)); }

  // Waits until the place shows a primary button, or shows none.
  ::testing::AssertionResult wait_for_button(WindowPlace place, bool shown) {
    std::optional<std::uint32_t> colour;
    if (wait_until(
            [&] {
              colour = watch_->pixel(main_, place.x, place.y);
              return primary_blue(colour) == shown;
            },
            60s)) {
      return ::testing::AssertionSuccess();
    }
    if (!colour) return ::testing::AssertionFailure() << "the colour there cannot be read";
    return ::testing::AssertionFailure()
           << "the colour there stayed " << fmt::format("#{:06x}", *colour);
  }

  void key(const std::string& name) { ASSERT_TRUE(user_->xdotool({"key", name})); }

  // A password goes to the page as key events sent to the window itself,
  // which the keyboard engine's recording of the keyboard does not see: the
  // engine reads whatever the user types anywhere, and that is not what this
  // test looks at.
  void type_secret(std::string_view text) {
    ASSERT_TRUE(user_->xdotool(
        {"type", "--window", std::to_string(main_), "--delay", "80", std::string(text)}));
  }

  std::unique_ptr<QuilletUser> user_;
  std::unique_ptr<WindowWatch> watch_;
  unsigned long main_ = 0;
};

TEST_F(VaultMemoryTest, AfterLockNowNobodyElseCanReadThePasswordsAndTheProgramKeepsNone) {
  start();
  if (HasFatalFailure()) return;
  user_ = std::make_unique<QuilletUser>(session());
  std::string error;
  watch_ = WindowWatch::open(display(), error);
  ASSERT_TRUE(watch_) << error;
  main_ = user_->shown_window("Varnel Quillet");
  ASSERT_NE(main_, 0u);
  ASSERT_TRUE(session().activate(main_) && user_->wait_for_activation(main_, 60s));

  click(kVaultTab);
  click(kListFoot);
  ASSERT_TRUE(wait_for_button(kUnlockButton, true)) << "no lock screen";
  // The field takes the focus a frame after the form is painted; a click
  // puts it there before the first key.
  click(kPasswordField);
  type_secret(kMaster);
  key("Return");
  ASSERT_TRUE(wait_for_button(kListFoot, true))
      << "the vault did not open; "
      << (primary_blue(watch_->pixel(main_, kUnlockButton.x, kUnlockButton.y))
              ? "the lock screen still shows"
              : "the lock screen is gone");

  const fs::path sealed = quillet_.data_folder() / "vault.json";
  const std::string before = read_file(sealed);
  click(kListFoot);
  ASSERT_TRUE(wait_for_button(kSave, true)) << "no editor";
  for (const std::string_view field : {std::string_view("Mail"), std::string_view("vmail"),
                                       std::string_view("ann"), kEntryPassword}) {
    if (field == kEntryPassword) {
      type_secret(field);
    } else {
      ASSERT_TRUE(user_->type(std::string(field)));
    }
    if (field != kEntryPassword) key("Tab");
  }
  key("ctrl+s");
  ASSERT_TRUE(wait_until([&] { return read_file(sealed) != before; }, 60s)) << "not saved";

  // The entry fills the client through the clipboard. A second after the
  // paste the insertion takes the password off the clipboard and ends, with
  // its own copy of it.
  activate_client();
  type("vmail ", 80);
  ASSERT_EQ(client_->wait_for_text(std::string(kEntryPassword), 30s), kEntryPassword);
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(session().activate(main_) && user_->wait_for_activation(main_, 60s));

  click(kLockNow);
  ASSERT_TRUE(wait_for_button(kListFoot, false)) << "the vault did not lock";

  const int pid = quillet_.pid();
  ASSERT_FALSE(may_trace(pid));
  EXPECT_EQ(core_size_limit(pid), "0");
  EXPECT_FALSE(memory_readable_by_a_peer(pid)) << "another program of the user reads its memory";
  // The check can fail: the same peer reads an ordinary process of the test's.
  std::vector<std::string> sleeper = kWithoutTracing;
  sleeper.insert(sleeper.end(), {"sh", "-c", "sleep 600; :", std::string(kMaster)});
  auto ordinary = ChildProcess::start(sleeper);
  ASSERT_TRUE(ordinary);
  ASSERT_TRUE(wait_until([&] { return !may_trace(ordinary->pid()); }, 60s));
  EXPECT_TRUE(memory_readable_by_a_peer(ordinary->pid()));

  // The search can fail: it finds the password among the ordinary process's
  // arguments.
  EXPECT_FALSE(find_in_memory(ordinary->pid(), kMaster, error).empty()) << error;
  ordinary->stop();
  std::size_t in_messages = 0;
  for (const std::string_view password : {kMaster, kEntryPassword}) {
    SCOPED_TRACE(password);
    for (const std::string& form : {std::string(password), utf16le(password)}) {
      // Any run of eight characters: a copy partly overwritten still gives
      // most of a password away.
      const std::size_t piece = form.size() == password.size() ? 8 : 16;
      for (std::size_t at = 0; at + piece <= form.size(); at += piece / 2) {
        const std::string part = form.substr(at, piece);
        const std::vector<MemoryHit> hits = find_in_memory(pid, part, error);
        ASSERT_TRUE(error.empty()) << error;
        for (const MemoryHit& hit : hits) {
          in_messages += in_a_message_copy(hit, form, at) ? 1 : 0;
          EXPECT_TRUE(in_a_message_copy(hit, form, at))
              << "a piece of a password at 0x" << std::hex << hit.address
              << " after: " << printable(hit.before);
        }
      }
    }
  }
  RecordProperty("pieces_in_the_web_engine_copies_of_messages", static_cast<int>(in_messages));
  std::cout << "Pieces of the passwords in the web engine's copies of the messages: " << in_messages
            << "\n";
}

}  // namespace
}  // namespace quillet::testing_support
