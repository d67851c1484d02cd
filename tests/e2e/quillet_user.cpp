#include "quillet_user.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "desktop_checks.h"
#include "platform/x11/support/window_watch.h"

namespace quillet::testing_support {
namespace {

using namespace std::chrono_literals;

// Where the main window's page puts what the editor needs.
constexpr WindowPlace kNewSnippet{191, 592};
// A part of the same button that its label leaves clear.
constexpr WindowPlace kNewSnippetPlain{40, 592};
constexpr WindowPlace kAbbreviation{691, 134};
constexpr WindowPlace kContent{691, 300};
constexpr const char* kMainTitle = "Varnel Quillet";

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

bool QuilletUser::xdotool(std::vector<std::string> args) const {
  args.insert(args.begin(), "xdotool");
  return run_command(args, {.environment = session_.environment()}).status == 0;
}

unsigned long QuilletUser::shown_window(const std::string& title) const {
  const CommandResult found =
      run_command({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"},
                  {.environment = session_.environment()});
  if (found.status != 0 || found.output.empty()) return 0;
  return std::stoul(found.output);
}

bool QuilletUser::wait_for_window(const std::string& title, bool shown,
                                  std::chrono::milliseconds limit) const {
  return wait_until([&] { return (shown_window(title) != 0) == shown; }, limit);
}

bool QuilletUser::wait_for_activation(unsigned long window, std::chrono::milliseconds limit) const {
  return wait_until(
      [&] {
        const CommandResult active =
            run_command({"xdotool", "getactivewindow"}, {.environment = session_.environment()});
        return active.status == 0 && !active.output.empty() && std::stoul(active.output) == window;
      },
      limit);
}

unsigned long QuilletUser::pointer_window() const {
  const CommandResult location = run_command({"xdotool", "getmouselocation", "--shell"},
                                             {.environment = session_.environment()});
  const std::size_t at = location.output.find("WINDOW=");
  if (location.status != 0 || at == std::string::npos) return 0;
  return std::stoul(location.output.substr(at + 7));
}

bool QuilletUser::type(const std::string& text) const {
  return xdotool({"type", "--delay", "80", text});
}

bool QuilletUser::click_in_window(const std::string& title, WindowPlace place, int button) const {
  const unsigned long window = shown_window(title);
  if (window == 0) return false;
  // The button goes down once the window has seen the pointer arrive: a
  // press that comes with the move may reach the page before the move.
  return xdotool({"mousemove", "--window", std::to_string(window), std::to_string(place.x),
                  std::to_string(place.y)}) &&
         wait_until([&] { return pointer_window() == window; }, 60s) &&
         xdotool({"click", std::to_string(button)});
}

unsigned long QuilletUser::activate_main_window() const {
  const unsigned long main = shown_window(kMainTitle);
  if (main == 0 || !session_.activate(main) || !wait_for_activation(main, 60s)) return 0;
  return main;
}

bool QuilletUser::click_main_window(WindowPlace place, int button) const {
  return click_in_window(kMainTitle, place, button);
}

bool QuilletUser::wait_for_primary_button(unsigned long window, WindowPlace place) const {
  std::string error;
  const std::unique_ptr<WindowWatch> watch = WindowWatch::open(session_.display(), error);
  return watch &&
         wait_until([&] { return primary_blue(watch->pixel(window, place.x, place.y)); }, 60s);
}

bool QuilletUser::fill_new_snippet(const std::string& abbreviation,
                                   const std::string& content) const {
  // The window shows before its page has drawn its buttons, and a click
  // before then goes nowhere.
  const unsigned long main = activate_main_window();
  return main != 0 && wait_for_primary_button(main, kNewSnippetPlain) &&
         click_main_window(kNewSnippet) && click_main_window(kAbbreviation) && type(abbreviation) &&
         click_main_window(kContent) && type(content);
}

bool QuilletUser::add_snippet_in_main_window(const std::string& abbreviation,
                                             const std::string& content,
                                             const std::filesystem::path& store_file) const {
  // Saved with Ctrl+S, the keys' own way: a click on Save may reach the page
  // before the last keys typed, which WebKit hands to the page in a queue of
  // their own.
  if (!fill_new_snippet(abbreviation, content) || !xdotool({"key", "ctrl+s"})) return false;
  const std::string stored = "\"abbreviation\": \"" + abbreviation + "\"";
  return wait_until([&] { return read_file(store_file).find(stored) != std::string::npos; }, 60s);
}

}  // namespace quillet::testing_support
