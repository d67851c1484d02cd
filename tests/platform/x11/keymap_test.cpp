// The keyboard layout read from a real X server: the text and the virtual key of
// key presses, and the key and modifiers that give a character, on the US layout
// and on the German one (AltGr, Z and Y swapped, umlauts, dead keys).
#include "platform/x11/keymap.h"

// GoogleTest before the X headers, whose None macro it would meet.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
// clang-format on
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/x11/x11_connection.h"
#include "support/x_server.h"

namespace quillet::platform::x11 {
namespace {

// Key codes of the evdev rules that Xvfb uses, by the key's place.
constexpr KeyCode32 key_ae02 = 11;
constexpr KeyCode32 key_ae08 = 17;
constexpr KeyCode32 key_ae11 = 20;
constexpr KeyCode32 key_bksp = 22;
constexpr KeyCode32 key_tab = 23;
constexpr KeyCode32 key_ad01 = 24;
constexpr KeyCode32 key_ad06 = 29;
constexpr KeyCode32 key_ad11 = 34;
constexpr KeyCode32 key_ad12 = 35;
constexpr KeyCode32 key_rtrn = 36;
constexpr KeyCode32 key_ac10 = 47;
constexpr KeyCode32 key_tlde = 49;
constexpr KeyCode32 key_lfsh = 50;
constexpr KeyCode32 key_bksl = 51;
constexpr KeyCode32 key_ab01 = 52;
constexpr KeyCode32 key_ab10 = 61;
constexpr KeyCode32 key_spce = 65;
constexpr KeyCode32 key_caps = 66;
constexpr KeyCode32 key_fk07 = 73;
constexpr KeyCode32 key_kp7 = 79;
constexpr KeyCode32 key_lsgt = 94;
constexpr KeyCode32 key_ralt = 108;

// Modifier states as an X key event carries them; `lock` is Caps Lock. That Num Lock is mod2 and
// AltGr is mod5 depends on the server's modifier map, which SpareKeysAndModifierKeys checks.
constexpr ModifierState none = 0;
constexpr ModifierState shift = shift_mask;
constexpr ModifierState lock = lock_mask;
constexpr ModifierState control = control_mask;
constexpr ModifierState num_lock = mod2_mask;
constexpr ModifierState altgr = mod5_mask;

// One key press and what it should yield. An empty text means that the press types nothing, though
// it may still name a virtual key, as F7 does.
struct KeyCase {
  KeyCode32 key;
  ModifierState state;
  std::string text;
  std::optional<VirtualKey> virtual_key;
};

// A character and the key with modifiers that should give it; an empty scan means that no single
// press on the layout does.
struct CharCase {
  char32_t ch;
  std::optional<KeyScan> scan;
};

class KeymapTest : public testing_support::XServerTest {
 protected:
  // Reads the server's present layout into a new Keymap. The connection is opened on the first
  // call and kept, so a test can load again after set_layout, and can use connection_ itself once
  // it has called this.
  std::unique_ptr<Keymap> load() {
    if (!connection_) connection_ = X11Connection::open(display()).value();
    return Keymap::load(connection_->display());
  }

  static void expect_keys(const Keymap& keymap, const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
      EXPECT_EQ(keymap.text(c.key, c.state), c.text) << "key " << c.key << " state " << c.state;
      EXPECT_EQ(keymap.virtual_key(c.key, c.state), c.virtual_key)
          << "key " << c.key << " state " << c.state;
    }
  }

  // The group picks one of the layouts the server holds side by side; 0 is the first.
  static void expect_chars(const Keymap& keymap, const std::vector<CharCase>& cases,
                           std::uint32_t group = 0) {
    for (const CharCase& c : cases) {
      const std::optional<KeyScan> scan = keymap.key_for_char(c.ch, group);
      // Presence is compared first, so that the dereferences below are valid. A mismatch leaves
      // this helper and skips its remaining cases, but the calling test goes on.
      ASSERT_EQ(scan.has_value(), c.scan.has_value()) << "U+" << std::hex << unsigned(c.ch);
      // Both are empty here: the character was rightly not found.
      if (!scan) continue;
      EXPECT_EQ(scan->key, c.scan->key) << "U+" << std::hex << unsigned(c.ch);
      EXPECT_EQ(scan->shift, c.scan->shift) << "U+" << std::hex << unsigned(c.ch);
      EXPECT_EQ(scan->ctrl, c.scan->ctrl) << "U+" << std::hex << unsigned(c.ch);
      EXPECT_EQ(scan->alt, c.scan->alt) << "U+" << std::hex << unsigned(c.ch);
    }
  }

  std::unique_ptr<X11Connection> connection_;
};

// The flags follow in the order shift, ctrl, alt. A character on the AltGr level is written with
// ctrl and alt both true.
KeyScan scan(VirtualKey key, bool shift = false, bool ctrl = false, bool alt = false) {
  return KeyScan{.key = key, .shift = shift, .ctrl = ctrl, .alt = alt};
}

TEST_F(KeymapTest, UsLayoutKeysTypeTheirTextAndNameTheirVirtualKey) {
  const std::unique_ptr<Keymap> keymap = load();
  ASSERT_TRUE(keymap);
  // The virtual key stays Q whatever the modifiers, while the text follows them: Caps Lock and
  // Shift cancel out to "q", and Control keeps the low five bits of the letter, 0x71 & 0x1F =
  // 0x11. The keypad's 7 is the exception, being numpad 7 with Num Lock and Home without it.
  expect_keys(*keymap, {
                           {key_ad01, none, "q", vk::letter('Q')},
                           {key_ad01, shift, "Q", vk::letter('Q')},
                           {key_ad01, lock, "Q", vk::letter('Q')},
                           {key_ad01, lock | shift, "q", vk::letter('Q')},
                           {key_ad01, control, "\x11", vk::letter('Q')},
                           {key_ae02, shift, "@", vk::digit('2')},
                           {key_ac10, none, ";", vk::oem_1},
                           {key_tlde, shift, "~", vk::oem_3},
                           {key_bksl, none, "\\", vk::oem_5},
                           {key_lsgt, none, "<", vk::oem_102},
                           {key_rtrn, none, "\r", vk::return_key},
                           {key_bksp, none, "\b", vk::back},
                           {key_tab, none, "\t", vk::tab},
                           {key_spce, none, " ", vk::space},
                           {key_kp7, num_lock, "7", vk::numpad0 + 7},
                           {key_kp7, none, "", vk::home},
                           {key_fk07, none, "", vk::function_key(7)},
                           {key_lfsh, none, "", vk::lshift},
                           {key_caps, none, "", vk::capital},
                           {key_ralt, none, "", vk::rmenu},
                       });
}

TEST_F(KeymapTest, GermanLayoutKeysWithAltGrUmlautsAndDeadKeys) {
  // Has to come before load(), which takes the layout as it stands at that moment.
  ASSERT_TRUE(server().set_layout({"de"}));
  const std::unique_ptr<Keymap> keymap = load();
  ASSERT_TRUE(keymap);
  // A symbol that names a key wins over the place: the key at AD06, Y on a US keyboard, counts as
  // Z. The place decides for ö, ü, ß and #. Two keys can therefore share a virtual key: ß is
  // oem_minus by its place and the key at AB10 is oem_minus by its symbol '-'.
  expect_keys(*keymap, {
                           {key_ad01, altgr, "@", vk::letter('Q')},
                           {key_ad06, none, "z", vk::letter('Z')},
                           {key_ab01, shift, "Y", vk::letter('Y')},
                           {key_ae02, shift, "\"", vk::digit('2')},
                           {key_ae08, altgr, "[", vk::digit('8')},
                           // Keys whose symbol names no key of the table count by place.
                           {key_ac10, none, "ö", vk::oem_1},
                           {key_ad11, shift, "Ü", vk::oem_4},
                           {key_ae11, none, "ß", vk::oem_minus},
                           {key_ae11, altgr, "\\", vk::oem_minus},
                           {key_bksl, none, "#", vk::oem_5},
                           {key_tlde, none, "", vk::oem_3},  // a dead key types nothing yet
                           {key_ad12, none, "+", vk::oem_plus},
                           {key_ab10, none, "-", vk::oem_minus},
                           {key_lsgt, altgr, "|", vk::oem_102},
                           {key_ralt, none, "", vk::rmenu},  // AltGr
                       });
  // Whether a key is dead depends on the level the state selects, not on the key alone: the same
  // key is dead plain and types '°' with Shift.
  EXPECT_TRUE(keymap->dead_key(key_tlde, none));    // '^'
  EXPECT_TRUE(keymap->dead_key(key_ac10, altgr));   // the double acute
  EXPECT_FALSE(keymap->dead_key(key_tlde, shift));  // '°'
  EXPECT_FALSE(keymap->dead_key(key_ad12, altgr));  // '~'
  EXPECT_FALSE(keymap->dead_key(key_ad01, altgr));  // '@'
}

TEST_F(KeymapTest, CharactersFindTheirKeyAndModifiers) {
  std::unique_ptr<Keymap> keymap = load();
  ASSERT_TRUE(keymap);
  // '<' is also on Shift+comma in this layout, but the key that needs no modifier is expected.
  expect_chars(*keymap, {
                            {U'a', scan(vk::letter('A'))},
                            {U'A', scan(vk::letter('A'), true)},
                            {U'@', scan(vk::digit('2'), true)},
                            {U';', scan(vk::oem_1)},
                            {U'|', scan(vk::oem_5, true)},
                            {U'<', scan(vk::oem_102)},
                            {U' ', scan(vk::space)},
                            {U'\r', scan(vk::return_key)},
                            {U'é', std::nullopt},
                            {U'€', std::nullopt},
                        });

  ASSERT_TRUE(server().set_layout({"de"}));
  // The earlier Keymap still describes the US layout, so a new one is loaded.
  keymap = load();
  ASSERT_TRUE(keymap);
  // AltGr is reported as Ctrl and Alt together, so '@' is Q with both. '\\' gives oem_minus, the
  // virtual key that ß has by its place. 'é' stays without a key because it takes a dead key and
  // then E, which is two presses.
  expect_chars(*keymap, {
                            {U'z', scan(vk::letter('Z'))},
                            {U'@', scan(vk::letter('Q'), false, true, true)},
                            {U'€', scan(vk::letter('E'), false, true, true)},
                            {U'{', scan(vk::digit('7'), false, true, true)},
                            {U'\\', scan(vk::oem_minus, false, true, true)},
                            {U';', scan(vk::oem_comma, true)},
                            {U'ö', scan(vk::oem_1)},
                            {U'Ä', scan(vk::oem_7, true)},
                            {U'<', scan(vk::oem_102)},
                            {U'é', std::nullopt},
                        });
}

TEST_F(KeymapTest, TheGroupOfTheStateSelectsTheLayout) {
  // Loads both layouts at once, US as group 0 and German as group 1, so one Keymap answers for
  // either without a reload.
  ASSERT_TRUE(server().set_layout({"-layout", "us,de"}));
  const std::unique_ptr<Keymap> keymap = load();
  ASSERT_TRUE(keymap);
  EXPECT_EQ(keymap->text(key_ad06, group_state(0)), "y");
  EXPECT_EQ(keymap->text(key_ad06, group_state(1)), "z");
  EXPECT_EQ(keymap->virtual_key(key_ad06, group_state(1)), vk::letter('Z'));
  // The group shares the state value with the modifiers, so the two are combined with a bitwise
  // or.
  EXPECT_EQ(keymap->text(key_ac10, group_state(1) | shift), "Ö");
  // Unlike key_for_char, find gives a key code and an X modifier mask, so AltGr shows up as mod5
  // and not as Ctrl and Alt.
  EXPECT_EQ(keymap->find(XKB_KEY_odiaeresis, 1), (KeyStroke{key_ac10, 0}));
  // The search stays within the group asked for, even though the other group has the symbol.
  EXPECT_FALSE(keymap->find(XKB_KEY_odiaeresis, 0));
  EXPECT_EQ(keymap->find(XKB_KEY_at, 0), (KeyStroke{key_ae02, shift_mask}));
  EXPECT_EQ(keymap->find(XKB_KEY_at, 1), (KeyStroke{key_ad01, mod5_mask}));
}

TEST_F(KeymapTest, SpareKeysAndModifierKeys) {
  const std::unique_ptr<Keymap> keymap = load();
  ASSERT_TRUE(keymap);
  const std::vector<KeyCode32> spare = keymap->keys_without_symbols();
  // With no spare keys the loop below would pass without checking anything.
  ASSERT_FALSE(spare.empty());
  for (KeyCode32 key : spare) {
    EXPECT_EQ(keymap->text(key, none), "");
    // A key without symbols must not get a virtual key from its place either.
    EXPECT_FALSE(keymap->virtual_key(key, none)) << key;
  }
  // Modifier 0 is Shift, the lowest bit of the X modifier mask; of the two Shift keys the left one
  // is expected.
  EXPECT_EQ(keymap->modifier_key(0), key_lfsh);
  EXPECT_EQ(keymap->alt_mask(), mod1_mask);
  EXPECT_EQ(keymap->altgr_mask(), mod5_mask);
  EXPECT_EQ(keymap->num_lock_mask(), mod2_mask);
}

// A key lent a character for a moment is not a new layout; a changed symbol of
// a key that had one is.
TEST_F(KeymapTest, MatchesTheServerUntilAKeyWithSymbolsChanges) {
  const std::unique_ptr<Keymap> keymap = load();
  ASSERT_TRUE(keymap);
  Display* d = connection_->display();
  EXPECT_TRUE(keymap->matches_server(d));

  KeySym lent = XK_ssharp;
  // Xlib's KeyCode is narrower than KeyCode32, hence the cast; X key codes end at 255.
  const KeyCode spare = static_cast<KeyCode>(keymap->keys_without_symbols().front());
  // Gives one key a single symbol, as happens when a character outside the layout is typed on a
  // spare key.
  XChangeKeyboardMapping(d, spare, 1, &lent, 1);
  // Waits until the server has handled the change, so the comparison below meets the new mapping.
  XSync(d, False);
  EXPECT_TRUE(keymap->matches_server(d));

  // This key had y and Y. The spare key keeps its lent symbol, but the check above passed with it,
  // so the mismatch below comes from this change alone.
  KeySym changed[] = {XK_z, XK_Z};
  XChangeKeyboardMapping(d, static_cast<KeyCode>(key_ad06), 2, changed, 1);
  XSync(d, False);
  EXPECT_FALSE(keymap->matches_server(d));
}

}  // namespace
}  // namespace quillet::platform::x11
