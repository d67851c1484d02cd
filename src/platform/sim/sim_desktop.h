// The simulated desktop: windows with model applications, a keyboard with a
// layout and key state, the mouse, and the input stream. The user's keys and the
// program's SendInput records take the same road: the low-level hook first
// (a swallowed event goes no further), then the key state, then the foreground
// window's application. Synthesized events reach the hook marked as injected,
// with the record's extra information. Failures can be injected: a short
// SendInput count, refused hooks, a failing GUI-thread query, ClientToScreen or
// SetForegroundWindow.
//
// Time comes from the injected clock. On a virtual clock, delayed behaviour (an
// application that handles its keys late, a window that comes to the front
// after a while) runs when a sleep or an advance of the clock passes it; on the
// system clock it runs on a timer thread that the desktop joins when it ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "platform/desktop.h"
#include "platform/sim/keyboard_layout.h"
#include "platform/sim/model_apps.h"
#include "platform/sim/sim_automation.h"
#include "platform/sim/sim_clipboard.h"
#include "platform/sim/sim_cursors.h"
#include "platform/sim/sim_input_hook.h"
#include "platform/sim/sim_java_bridge.h"
#include "platform/sim/sim_programs.h"

namespace quillet::platform::sim {

struct WindowSpec {
  std::u16string class_name{};
  std::u16string title{};
  Rect rect{100, 100, 900, 700};
  // Where the client area starts inside the window rectangle.
  Point client_offset{8, 31};
  std::uint32_t process_id = 0;  // 0: a process of its own
  // Shown when opened; a hidden window takes no clicks and never has the focus.
  bool visible = true;
  // Stays in front of the windows that are not topmost.
  bool topmost = false;
  // A click does not bring it to the front or take the focus (the suggestion popup).
  bool no_activate = false;
  // How its application takes a paste from the keyboard (a terminal's way).
  PasteKeys paste_keys = PasteKeys::ctrl_v;
};

// An editor window: the frame and the edit control inside it.
struct EditorWindow {
  WindowHandle frame{};
  WindowHandle edit{};
  std::shared_ptr<EditorApp> app{};
};

struct FormWindow {
  WindowHandle frame{};
  std::shared_ptr<FormApp> app{};
};

// One SetWindowPos call as it was made.
struct WindowPosCall {
  WindowHandle window{};
  WindowHandle insert_after{};
  Rect placement{};
  std::uint32_t flags = 0;
  friend bool operator==(const WindowPosCall&, const WindowPosCall&) = default;
};

class SimDesktop final : public Desktop, public InputSynth, public WindowSystem {
 public:
  // On the system clock.
  SimDesktop();
  explicit SimDesktop(core::Clock& clock);
  ~SimDesktop() override;
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  // Desktop.
  InputHook& hook() override { return hook_; }
  InputSynth& input() override { return *this; }
  WindowSystem& windows() override { return *this; }
  Clipboard& clipboard() override { return clipboard_; }
  SystemCursors& cursors() override { return cursors_; }
  UiAutomation& automation() override { return automation_; }
  JavaAccessBridge& java_bridge() override { return java_bridge_; }
  Programs& programs() override { return programs_; }

  // The simulated parts, for scripting and checking.
  SimInputHook& sim_hook() { return hook_; }
  SimClipboard& sim_clipboard() { return clipboard_; }
  SimCursors& sim_cursors() { return cursors_; }
  SimAutomation& sim_automation() { return automation_; }
  SimJavaBridge& sim_java_bridge() { return java_bridge_; }
  SimPrograms& sim_programs() { return programs_; }

  // InputSynth.
  std::uint32_t send_input(std::span<const Input> inputs) override;
  SysStatus set_cursor_pos(Point point) override;
  std::optional<Point> cursor_pos() override;
  std::uint16_t key_state(VirtualKey key) override;
  std::optional<KeyScan> key_for_char(char16_t ch) override;

  // WindowSystem.
  WindowHandle foreground_window() override;
  std::optional<WindowThread> window_thread(WindowHandle window) override;
  std::optional<GuiThreadInfo> gui_thread_info(std::uint32_t thread_id) override;
  std::u16string class_name(WindowHandle window, std::size_t max_units) override;
  std::u16string window_text(WindowHandle window, std::size_t max_units) override;
  std::optional<Rect> window_rect(WindowHandle window) override;
  std::optional<Point> client_to_screen(WindowHandle window, Point client) override;
  bool set_foreground_window(WindowHandle window) override;
  bool set_window_pos(WindowHandle window, WindowHandle insert_after, Rect placement,
                      std::uint32_t swp_flags) override;
  // One 1920 x 1080 monitor with a 40-pixel taskbar at its bottom.
  std::optional<Rect> work_area(Point point) override;
  PasteKeys paste_keys(WindowHandle window) override;
  EditSelection em_getsel(WindowHandle window) override;
  void em_setsel(WindowHandle window, std::int32_t start, std::int32_t end) override;
  std::size_t wm_gettextlength(WindowHandle window) override;
  std::u16string wm_gettext(WindowHandle window, std::size_t max_units) override;
  void wm_copy(WindowHandle window) override;
  void wm_cut(WindowHandle window) override;

  // Windows. A new visible window comes to the front unless `activate` is
  // false. A window without an application (a webview of the program) takes
  // keys and does nothing with them.
  WindowHandle open_window(WindowSpec spec, std::shared_ptr<SimApp> app, bool activate = true);
  // Shows a window (in front of the others when `activate`, and then with the
  // focus) or hides it (the focus goes to the next window).
  void show_window(WindowHandle window, bool activate);
  void hide_window(WindowHandle window);
  bool is_visible(WindowHandle window);
  void set_topmost(WindowHandle window, bool topmost);
  // Moves and sizes a window.
  void place_window(WindowHandle window, Rect rect);
  // A child control of a window; it takes the window's keyboard focus and its
  // messages go to the window's application.
  WindowHandle add_child(WindowHandle parent, std::u16string class_name);
  // An editor, and a form; with other paste keys they paste as terminals do.
  EditorWindow open_editor(std::u16string title = u"Untitled - Notepad",
                           PasteKeys paste_keys = PasteKeys::ctrl_v);
  FormWindow open_form(std::u16string title = u"Sign in", std::size_t fields = 2,
                       PasteKeys paste_keys = PasteKeys::ctrl_v);
  // A Java window (class "SunAwtFrame") with one text field.
  FormWindow open_java_window(std::u16string title = u"Java Application");
  void close_window(WindowHandle window);
  // No window in front (the desktop itself).
  void clear_foreground();
  // The window comes to the front (and takes the focus) after the delay.
  void bring_to_front_after(WindowHandle window, std::chrono::nanoseconds delay);
  // The window's application handles each key that reaches it this much later
  // (a busy application: a Ctrl+V reads the clipboard when it is handled).
  void set_input_lag(WindowHandle window, std::chrono::nanoseconds lag);
  // The focused field's text and selection of a window's application, read
  // safely while workers type.
  std::string text_of(WindowHandle window);
  EditSelection selection_of(WindowHandle window);

  // The user's keyboard and mouse.
  void set_layout(const KeyboardLayout& layout);
  void key_down(VirtualKey key);
  void key_up(VirtualKey key);
  void tap(VirtualKey key);
  // Presses the modifiers, taps the key, releases the modifiers in reverse.
  void chord(std::initializer_list<VirtualKey> modifiers, VirtualKey key);
  // Types each character with the key (and Shift or AltGr) that the layout gives
  // for it; characters no key types are skipped.
  void type(std::string_view utf8);
  void move_mouse(Point point);
  void click(MouseButton button, Point point);

  // Injected failures.
  // The next SendInput call inserts at most this many records.
  void limit_next_send_input(std::uint32_t count);
  void fail_gui_thread_info(bool fail);
  void fail_client_to_screen(bool fail);
  void refuse_set_foreground(bool refuse);

  // Records: every SendInput call with all its records, every SetWindowPos call
  // (also for windows the desktop does not know, such as the shell's), and the
  // events the hook swallowed.
  std::vector<std::vector<Input>> sent_inputs() const;
  std::vector<WindowPosCall> window_pos_calls() const;
  int swallowed_events() const;
  // Events the program's hook swallowed, in order.
  std::vector<HookEvent> swallowed() const;
  core::Clock& clock() { return clock_; }

 private:
  struct Window {
    WindowHandle handle{};
    WindowHandle parent{};
    WindowSpec spec{};
    std::uint32_t thread_id = 0;
    std::shared_ptr<SimApp> app{};
    WindowHandle focus_child{};
  };

  // Where a key event comes from: the user, or a SendInput record.
  struct Origin {
    bool injected = false;
    std::uintptr_t extra_info = 0;
  };

  void key_event(VirtualKey key, bool up, std::optional<char16_t> unicode_unit, Origin origin);
  void mouse_input(const MouseInput& input);
  void mouse_event(HookEvent event);
  HookEvent make_event(HookEventKind kind, Origin origin);
  bool pass_hook(const HookEvent& event);
  ModifierState modifiers_locked() const;
  ModifierSet hook_modifiers_locked() const;
  // The text of a key press after a pending dead key; clears or sets the pending
  // dead key.
  std::u16string compose_locked(VirtualKey key, const ModifierState& mods, bool& dead);
  void deliver_key_locked(Window& window, VirtualKey key, const ModifierState& mods,
                          const std::u16string& text);
  // Runs the action after the delay on the clock (see the header comment).
  void after(std::chrono::nanoseconds delay, std::function<void()> action);
  Window* find_locked(WindowHandle handle);
  Window* top_level_locked(WindowHandle handle);
  SimApp* app_locked(WindowHandle handle);
  TextField* edit_locked(WindowHandle handle);
  void bring_to_front_locked(WindowHandle handle);
  void focus_next_locked();
  // The visible windows, front first (topmost ones before the others).
  std::vector<WindowHandle> visible_front_first_locked() const;

  core::Clock& clock_;
  SimInputHook hook_;
  SimClipboard clipboard_;
  SimCursors cursors_;
  SimAutomation automation_;
  SimJavaBridge java_bridge_;
  SimPrograms programs_;

  // Serializes input: one SendInput call or user action at a time.
  std::recursive_mutex input_mutex_;
  // Guards the state below.
  mutable std::mutex mutex_;
  const KeyboardLayout* layout_;
  std::set<VirtualKey> keys_down_;
  bool caps_lock_ = false;
  std::optional<char16_t> pending_high_surrogate_;
  std::optional<char16_t> pending_dead_key_;
  std::map<std::uintptr_t, std::chrono::nanoseconds> input_lag_;
  Point cursor_{640, 400};
  std::map<std::uintptr_t, Window> windows_;
  std::vector<WindowHandle> z_order_;  // front first
  WindowHandle foreground_;
  std::uintptr_t next_handle_ = 0x10010;
  std::uint32_t next_thread_ = 1000;
  std::uint32_t next_process_ = 4000;
  std::optional<std::uint32_t> send_input_limit_;
  bool fail_gui_thread_info_ = false;
  bool fail_client_to_screen_ = false;
  bool refuse_set_foreground_ = false;
  std::vector<std::vector<Input>> sent_;
  std::vector<WindowPosCall> window_pos_calls_;
  std::vector<HookEvent> swallowed_;
  // Timer threads of delayed behaviour on the system clock.
  std::vector<std::thread> timers_;
};

}  // namespace quillet::platform::sim
