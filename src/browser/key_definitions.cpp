/*
 * Finds keys of the US keyboard and builds the JSON for pressing and releasing them. Both lookups
 * end in one constant table: key_for_char() turns a character into a key value and passes it to
 * key_named(). The pointers they return lead into that table, so they stay valid and nobody frees
 * them. A key-down and key-up built from the same definition name the same key, but only the
 * key-down can carry text.
 */
#include "browser/key_definitions.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>

namespace quillet::browser {
namespace {

// Each key value stands once, and a shifted character has a row of its own that shares the
// physical key: "a" and "A" are both KeyA with 65, "1" and "!" both Digit1 with 49. The key code
// is not the character's ASCII code: 46 is Delete, while "." has 190. Every printable ASCII
// character from space to "~" has a row, which key_for_char() relies on. An empty text marks a key
// that types nothing here, Tab and Backspace among them.
constexpr std::array keys = std::to_array<KeyDefinition>({
    {"Backspace", "Backspace", 8, ""},
    {"Tab", "Tab", 9, ""},
    {"Enter", "Enter", 13, "\r"},
    {"Shift", "ShiftLeft", 16, ""},
    {"Control", "ControlLeft", 17, ""},
    {"Alt", "AltLeft", 18, ""},
    {"Pause", "Pause", 19, ""},
    {"CapsLock", "CapsLock", 20, ""},
    {"Escape", "Escape", 27, ""},
    {" ", "Space", 32, " "},
    {"PageUp", "PageUp", 33, ""},
    {"PageDown", "PageDown", 34, ""},
    {"End", "End", 35, ""},
    {"Home", "Home", 36, ""},
    {"ArrowLeft", "ArrowLeft", 37, ""},
    {"ArrowUp", "ArrowUp", 38, ""},
    {"ArrowRight", "ArrowRight", 39, ""},
    {"ArrowDown", "ArrowDown", 40, ""},
    {"Insert", "Insert", 45, ""},
    {"Delete", "Delete", 46, ""},
    {"Meta", "MetaLeft", 91, ""},
    {"ContextMenu", "ContextMenu", 93, ""},
    {"NumLock", "NumLock", 144, ""},
    {"ScrollLock", "ScrollLock", 145, ""},
    {"F1", "F1", 112, ""},
    {"F2", "F2", 113, ""},
    {"F3", "F3", 114, ""},
    {"F4", "F4", 115, ""},
    {"F5", "F5", 116, ""},
    {"F6", "F6", 117, ""},
    {"F7", "F7", 118, ""},
    {"F8", "F8", 119, ""},
    {"F9", "F9", 120, ""},
    {"F10", "F10", 121, ""},
    {"F11", "F11", 122, ""},
    {"F12", "F12", 123, ""},
    {"a", "KeyA", 65, "a"},
    {"b", "KeyB", 66, "b"},
    {"c", "KeyC", 67, "c"},
    {"d", "KeyD", 68, "d"},
    {"e", "KeyE", 69, "e"},
    {"f", "KeyF", 70, "f"},
    {"g", "KeyG", 71, "g"},
    {"h", "KeyH", 72, "h"},
    {"i", "KeyI", 73, "i"},
    {"j", "KeyJ", 74, "j"},
    {"k", "KeyK", 75, "k"},
    {"l", "KeyL", 76, "l"},
    {"m", "KeyM", 77, "m"},
    {"n", "KeyN", 78, "n"},
    {"o", "KeyO", 79, "o"},
    {"p", "KeyP", 80, "p"},
    {"q", "KeyQ", 81, "q"},
    {"r", "KeyR", 82, "r"},
    {"s", "KeyS", 83, "s"},
    {"t", "KeyT", 84, "t"},
    {"u", "KeyU", 85, "u"},
    {"v", "KeyV", 86, "v"},
    {"w", "KeyW", 87, "w"},
    {"x", "KeyX", 88, "x"},
    {"y", "KeyY", 89, "y"},
    {"z", "KeyZ", 90, "z"},
    {"A", "KeyA", 65, "A"},
    {"B", "KeyB", 66, "B"},
    {"C", "KeyC", 67, "C"},
    {"D", "KeyD", 68, "D"},
    {"E", "KeyE", 69, "E"},
    {"F", "KeyF", 70, "F"},
    {"G", "KeyG", 71, "G"},
    {"H", "KeyH", 72, "H"},
    {"I", "KeyI", 73, "I"},
    {"J", "KeyJ", 74, "J"},
    {"K", "KeyK", 75, "K"},
    {"L", "KeyL", 76, "L"},
    {"M", "KeyM", 77, "M"},
    {"N", "KeyN", 78, "N"},
    {"O", "KeyO", 79, "O"},
    {"P", "KeyP", 80, "P"},
    {"Q", "KeyQ", 81, "Q"},
    {"R", "KeyR", 82, "R"},
    {"S", "KeyS", 83, "S"},
    {"T", "KeyT", 84, "T"},
    {"U", "KeyU", 85, "U"},
    {"V", "KeyV", 86, "V"},
    {"W", "KeyW", 87, "W"},
    {"X", "KeyX", 88, "X"},
    {"Y", "KeyY", 89, "Y"},
    {"Z", "KeyZ", 90, "Z"},
    {"0", "Digit0", 48, "0"},
    {"1", "Digit1", 49, "1"},
    {"2", "Digit2", 50, "2"},
    {"3", "Digit3", 51, "3"},
    {"4", "Digit4", 52, "4"},
    {"5", "Digit5", 53, "5"},
    {"6", "Digit6", 54, "6"},
    {"7", "Digit7", 55, "7"},
    {"8", "Digit8", 56, "8"},
    {"9", "Digit9", 57, "9"},
    {")", "Digit0", 48, ")"},
    {"!", "Digit1", 49, "!"},
    {"@", "Digit2", 50, "@"},
    {"#", "Digit3", 51, "#"},
    {"$", "Digit4", 52, "$"},
    {"%", "Digit5", 53, "%"},
    {"^", "Digit6", 54, "^"},
    {"&", "Digit7", 55, "&"},
    {"*", "Digit8", 56, "*"},
    {"(", "Digit9", 57, "("},
    {";", "Semicolon", 186, ";"},
    {":", "Semicolon", 186, ":"},
    {"=", "Equal", 187, "="},
    {"+", "Equal", 187, "+"},
    {",", "Comma", 188, ","},
    {"<", "Comma", 188, "<"},
    {"-", "Minus", 189, "-"},
    {"_", "Minus", 189, "_"},
    {".", "Period", 190, "."},
    {">", "Period", 190, ">"},
    {"/", "Slash", 191, "/"},
    {"?", "Slash", 191, "?"},
    {"`", "Backquote", 192, "`"},
    {"~", "Backquote", 192, "~"},
    {"[", "BracketLeft", 219, "["},
    {"{", "BracketLeft", 219, "{"},
    {"\\", "Backslash", 220, "\\"},
    {"|", "Backslash", 220, "|"},
    {"]", "BracketRight", 221, "]"},
    {"}", "BracketRight", 221, "}"},
    {"'", "Quote", 222, "'"},
    {"\"", "Quote", 222, "\""},
});

}  // namespace

// Compares the whole value, case included: "Enter" is found, "enter" gives null, and "a" and "A"
// give different rows.
const KeyDefinition* key_named(std::string_view key) {
  // Taken by reference, since the address returned must be that of the table's row and not of a
  // local copy.
  for (const auto& definition : keys) {
    if (definition.key == key) return &definition;
  }
  return nullptr;
}

// Takes a whole code point, not a byte of UTF-8; null means that no key types it, and callers must
// check for that.
const KeyDefinition* key_for_char(char32_t c) {
  // Each of the two counts by itself, so a carriage return followed by a line feed gives Enter
  // twice.
  if (c == U'\n' || c == U'\r') return key_named("Enter");
  if (c == U'\t') return key_named("Tab");
  // This must come before the narrowing below: U+0141 cut to one byte would be 0x41 and pass for
  // "A". Control characters not handled above, and 0x7F, are turned away too.
  if (c < 0x20 || c > 0x7E) return nullptr;
  const char ascii = static_cast<char>(c);
  // The view points at a local character, which is enough because it is used only during the call.
  return key_named(std::string_view(&ascii, 1));
}

nlohmann::json key_down_event(const KeyDefinition& key, int modifiers) {
  // Every inner pair begins with a string, so the JSON library builds an object here and not an
  // array.
  nlohmann::json event = {{"type", "keyDown"},
                          {"key", key.key},
                          {"code", key.code},
                          {"windowsVirtualKeyCode", key.key_code}};
  // Shift (8) leaves 8 & ~8 = 0 and the text is sent; Control (2) or both (10) leave 2 and it is
  // not. Shift does not change the text either: "a" with Shift still carries "a", so a capital
  // needs the definition of "A".
  if (!key.text.empty() && (modifiers & ~modifier_shift) == 0) event["text"] = key.text;
  // Left out when no modifier is held.
  if (modifiers != 0) event["modifiers"] = modifiers;
  return event;
}

// Carries no text, as the key-down has already typed it. The modifiers are those held at the
// release, which the caller passes again.
nlohmann::json key_up_event(const KeyDefinition& key, int modifiers) {
  nlohmann::json event = {{"type", "keyUp"},
                          {"key", key.key},
                          {"code", key.code},
                          {"windowsVirtualKeyCode", key.key_code}};
  if (modifiers != 0) event["modifiers"] = modifiers;
  return event;
}

}  // namespace quillet::browser
