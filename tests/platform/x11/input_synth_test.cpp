// Synthesized keys, characters and mouse input read back from a real X client
// (the GTK text client) on the US and German layouts.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/utf16.h"
#include "platform/x11/keymap.h"
#include "platform/x11/support/text_client.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_input_synth.h"
#include "support/desktop_session.h"

namespace quillet::platform::x11 {
namespace {

std::vector<Input> key_taps(std::initializer_list<VirtualKey> keys) {
  std::vector<Input> out;
  for (VirtualKey key : keys) {
    out.push_back(key_down(key));
    out.push_back(key_up(key));
  }
  return out;
}

std::vector<Input> shifted(VirtualKey key) {
  return {key_down(vk::shift), key_down(key), key_up(key), key_up(vk::shift)};
}

std::vector<Input> unicode_text(std::string_view utf8) {
  std::vector<Input> out;
  for (char16_t unit : utf8_to_utf16(utf8)) {
    out.push_back(KeyboardInput{.scan = unit, .flags = keyeventf::unicode});
    out.push_back(KeyboardInput{.scan = unit, .flags = keyeventf::unicode | keyeventf::keyup});
  }
  return out;
}

std::vector<Input> joined(std::initializer_list<std::vector<Input>> parts) {
  std::vector<Input> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

class InputSynthTest : public testing_support::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    client_ = testing_support::TextClient::start(display(), error);
    ASSERT_TRUE(client_) << error;
    connection_ = X11Connection::open(display()).value();
    ASSERT_TRUE(session().activate(client_->window())) << "the client did not get the focus";
    synth_ = X11InputSynth::open(display()).value();
  }

  void send(const std::vector<Input>& inputs) {
    EXPECT_EQ(synth_->send_input(inputs), inputs.size());
  }

  std::unique_ptr<testing_support::TextClient> client_;
  std::unique_ptr<X11Connection> connection_;
  std::unique_ptr<X11InputSynth> synth_;
};

TEST_F(InputSynthTest, VirtualKeysTypeTheirCharactersAndEditTheText) {
  send(joined({shifted(vk::letter('H')),
               key_taps({vk::letter('E'), vk::letter('L'), vk::letter('L'), vk::letter('O'),
                         vk::oem_comma, vk::space}),
               shifted(vk::digit('2')), key_taps({vk::oem_1, vk::oem_7, vk::return_key}),
               key_taps({vk::letter('X'), vk::back, vk::letter('Z')})}));
  EXPECT_EQ(client_->wait_for_text("Hello, @;'\nz"), "Hello, @;'\nz");

  // Ctrl+A selects everything, Delete removes it.
  send({key_down(vk::control), key_down(vk::letter('A')), key_up(vk::letter('A')),
        key_up(vk::control), key_down(vk::delete_key), key_up(vk::delete_key)});
  EXPECT_EQ(client_->wait_for_text(""), "");
}

TEST_F(InputSynthTest, OnAGermanLayoutKeysAreFoundByTheirSymbolWithTheModifiersTheyNeed) {
  ASSERT_TRUE(server().set_layout({"de"}));
  // Z and Y change places; ';' needs Shift and '[' needs AltGr on this layout.
  send(joined({key_taps({vk::letter('Z'), vk::letter('Y'), vk::oem_1, vk::oem_4, vk::oem_102}),
               shifted(vk::digit('2'))}));
  EXPECT_EQ(client_->wait_for_text("zy;[<\""), "zy;[<\"");
  EXPECT_EQ(synth_->key_for_char(u'@')->key, vk::letter('Q'));
  EXPECT_TRUE(synth_->key_for_char(u'@')->ctrl);
}

TEST_F(InputSynthTest, UnicodeCharactersTypeWhateverTheLayoutAndModifiers) {
  send(unicode_text("ñÑ€ x😀\n"));
  // A held Shift does not change a character typed on a spare key. (Caps Lock
  // does in GTK, which applies it to letters itself.)
  send(joined({{key_down(vk::shift)}, unicode_text("ñ"), {key_up(vk::shift)}}));
  EXPECT_EQ(client_->wait_for_text("ñÑ€ x😀\nñ"), "ñÑ€ x😀\nñ");
}

// Characters the layout has are typed on their own keys, with the modifiers of
// their level: no key's mapping changes (a client may read a changed mapping
// late, and another program may take a key that looks free). Where a modifier
// that is down would change the key's character, a spare key types it.
TEST_F(InputSynthTest, CharactersTheLayoutHasAreTypedOnTheirOwnKeys) {
  const auto free_keys = [&] {
    return Keymap::load(connection_->display())->keys_without_symbols();
  };
  const std::vector<KeyCode32> spare = free_keys();
  send(unicode_text("Hi, you!\n\t1 ("));
  EXPECT_EQ(client_->wait_for_text("Hi, you!\n\t1 ("), "Hi, you!\n\t1 (");
  EXPECT_EQ(free_keys(), spare);
  send(joined({{key_down(vk::shift)}, unicode_text("a"), {key_up(vk::shift)}}));
  EXPECT_EQ(client_->wait_for_text("Hi, you!\n\t1 (a"), "Hi, you!\n\t1 (a");
  EXPECT_EQ(free_keys().size(), spare.size() - 1);
}

TEST_F(InputSynthTest, MoreCharactersThanSpareKeysAndTheKeysAreGivenBack) {
  const std::vector<KeyCode32> spare = Keymap::load(connection_->display())->keys_without_symbols();
  std::string text;
  for (char32_t c = U'α'; c < U'α' + spare.size() + 5; ++c) {
    text += utf16_to_utf8(std::u16string(1, static_cast<char16_t>(c)));
  }
  send(unicode_text(text));
  send(unicode_text(text));
  EXPECT_EQ(client_->wait_for_text(text + text), text + text);
  synth_.reset();
  EXPECT_EQ(Keymap::load(connection_->display())->keys_without_symbols(), spare);
}

TEST_F(InputSynthTest, KeyStateAndCapsLock) {
  EXPECT_EQ(synth_->key_state(vk::capital), 0);
  send(key_taps({vk::capital}));
  EXPECT_EQ(synth_->key_state(vk::capital), key_state_toggled);
  send({key_down(vk::capital)});
  EXPECT_TRUE(synth_->key_state(vk::capital) & key_state_down);
  send({key_up(vk::capital)});
  EXPECT_EQ(synth_->key_state(vk::capital), 0);
  send({key_down(vk::rshift)});
  EXPECT_EQ(synth_->key_state(vk::shift), key_state_down);
  EXPECT_EQ(synth_->key_state(vk::rshift), key_state_down);
  EXPECT_EQ(synth_->key_state(vk::lshift), 0);
  const VirtualKey modifiers[] = {vk::control, vk::shift};
  const VirtualKey others[] = {vk::control, vk::lshift, vk::menu};
  EXPECT_TRUE(synth_->any_key_down(modifiers));
  EXPECT_FALSE(synth_->any_key_down(others));
  send({key_up(vk::rshift)});
  EXPECT_EQ(synth_->key_state(vk::shift), 0);
  EXPECT_FALSE(synth_->any_key_down(modifiers));
}

TEST_F(InputSynthTest, MouseMovesAndClicks) {
  ASSERT_TRUE(synth_->set_cursor_pos({300, 200}));
  EXPECT_EQ(synth_->cursor_pos(), (Point{300, 200}));
  send({MouseInput{
      .dx = 65536 / 2, .dy = 65536 / 4, .flags = mouseeventf::move | mouseeventf::absolute}});
  EXPECT_EQ(synth_->cursor_pos(), (Point{640, 200}));
  send({MouseInput{.dx = -40, .dy = 10, .flags = mouseeventf::move}});
  EXPECT_EQ(synth_->cursor_pos(), (Point{600, 210}));

  // A click at the start of the text puts the caret there (the client's window
  // lies where the window manager put it).
  send(key_taps({vk::letter('A'), vk::letter('B')}));
  ASSERT_EQ(client_->wait_for_text("ab"), "ab");
  int x = 0;
  int y = 0;
  Window child = 0;
  ASSERT_TRUE(XTranslateCoordinates(connection_->display(), client_->window(), connection_->root(),
                                    2, 5, &x, &y, &child));
  ASSERT_TRUE(synth_->set_cursor_pos({x, y}));
  send({MouseInput{.flags = mouseeventf::leftdown}});
  EXPECT_EQ(synth_->key_state(vk::lbutton), key_state_down);
  send({MouseInput{.flags = mouseeventf::leftup}});
  // The window manager's click-to-focus grab holds the pointer's events until
  // it lets them go on: once the release is seen, the click has reached the
  // client, ahead of the key typed next.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (synth_->key_state(vk::lbutton) != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(synth_->key_state(vk::lbutton), 0);
  send(key_taps({vk::letter('C')}));
  EXPECT_EQ(client_->wait_for_text("cab"), "cab");
}

}  // namespace
}  // namespace quillet::platform::x11
