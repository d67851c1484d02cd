/*
 * Starts a client program and talks to it in two ways: its output lines give the window and the
 * keys, and a file in a temporary folder gives its text. The window line must come first, as
 * start() reads one line and gives up if it is another.
 */
#include "platform/x11/support/text_client.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace quillet::testing_support {

std::unique_ptr<TextClient> TextClient::start(const std::string& display, std::string& error,
                                              Environment environment, std::string program) {
  if (program.empty()) program = QUILLET_GTK_TEXT_CLIENT;
  auto client = std::unique_ptr<TextClient>(new TextClient());
  // Set after the caller's values are in, so it replaces a DISPLAY among them.
  environment["DISPLAY"] = display;
  // The client is a GTK program, not code under test: its leaks at exit are GTK's.
  environment["ASAN_OPTIONS"] = "detect_leaks=0";
  client->process_ = ChildProcess::start({program, (client->folder_.path() / "text").string()},
                                         {.environment = environment, .capture_output = true});
  if (!client->process_) {
    error = "the GTK test client could not be started";
    return nullptr;
  }
  const std::optional<std::string> line = client->process_->read_line(std::chrono::seconds(20));
  if (!line || line->rfind("window ", 0) != 0) {
    error = "the GTK test client did not show its window";
    return nullptr;
  }
  // "window " is 7 characters long, so "window 4194307" gives 4194307.
  client->window_ = std::stoul(line->substr(7));
  return client;
}

// A file not yet written reads as an empty string.
std::string TextClient::text() const {
  std::ifstream in(folder_.path() / "text", std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::string> TextClient::keys_seen(std::chrono::milliseconds quiet) {
  // Each line that comes starts the quiet wait anew. The names add up in keys_, so a later call
  // returns the earlier keys too.
  while (const std::optional<std::string> line = process_->read_line(quiet)) {
    if (line->rfind("key ", 0) == 0) keys_.push_back(line->substr(4));
  }
  return keys_;
}

std::string TextClient::wait_for_text(const std::string& expected,
                                      std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string last = text();
  while (last != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    last = text();
  }
  // On a timeout this is the text that did not match, for the test to show.
  return last;
}

}  // namespace quillet::testing_support
