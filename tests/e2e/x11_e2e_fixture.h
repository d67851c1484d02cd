// A test of the real program on an Xvfb of its own, with a GTK test client in
// front and xdotool typing like a user (at least 60 ms between keys, more than
// the repeat filter's 49 ms, unless a test measures faster typing).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/x11/support/text_client.h"
#include "quillet_run.h"
#include "support/x_server.h"

namespace quillet::testing_support {

class X11QuilletTest : public XServerTest {
 protected:
  // Starts `program` (the text view client when empty) and gives it the focus.
  void open_client(const std::string& program = {});
  // Starts the program (the entries added before) and waits for its listener;
  // the text view client is opened first when no client is.
  void start();
  void xdotool(std::vector<std::string> args);
  void type(const std::string& text, int delay_ms = 60);

  std::unique_ptr<TextClient> client_;
  QuilletRun quillet_;
};

}  // namespace quillet::testing_support
