// A test of the real program (the release build's) in a desktop session of
// its own, with a GTK test client in front and xdotool typing like a user (at
// least 60 ms between keys, more than the repeat filter's 49 ms, unless a test
// measures faster typing). A test that failed prints the client's text, the
// keys that reached it and what the program wrote.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/x11/support/text_client.h"
#include "quillet_run.h"
#include "support/desktop_session.h"

namespace quillet::testing_support {

class X11QuilletTest : public DesktopTest {
 protected:
  void TearDown() override;
  // Starts `program` (the text view client when empty) and gives it the focus.
  void open_client(const std::string& program = {});
  // Makes the client's window the active one again.
  void activate_client();
  // Starts the program (the entries added before) and waits for its listener;
  // the text view client is opened first when no client is.
  void start();
  void xdotool(std::vector<std::string> args);
  void type(const std::string& text, int delay_ms = 60);

  std::unique_ptr<TextClient> client_;
  QuilletRun quillet_;
};

// The window manager of a case: the parameter, or a tuple parameter's first element.
inline WindowManager manager_of(WindowManager manager) {
  return manager;
}
template <class... Rest>
WindowManager manager_of(const std::tuple<WindowManager, Rest...>& param) {
  return std::get<0>(param);
}

// A test that runs under each window manager of a desktop (a table of cases
// over kDesktopManagers, `Param` naming the manager first).
template <class Param = WindowManager>
class X11ManagedTest : public X11QuilletTest, public ::testing::WithParamInterface<Param> {
 protected:
  DesktopOptions desktop_options() const override {
    return {.manager = manager_of(this->GetParam())};
  }
};

// The cases' names: the manager's.
inline std::string manager_case_name(const ::testing::TestParamInfo<WindowManager>& info) {
  return std::string(manager_name(info.param));
}

}  // namespace quillet::testing_support
