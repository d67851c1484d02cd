// What a hostile or broken browser writes on its DevTools pipe: the input is
// the bytes it sends (messages ended by NUL bytes, or anything else), after
// the program's command has gone out. The program's side listens to events
// and sends one command, which must end (answered, failed or timed out) by
// its deadline.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "browser/devtools_connection.h"
#include "core/descriptor.h"
#include "fuzz_target.h"

namespace {

using namespace quillet;
using namespace std::chrono;

// Reads what arrives within the wait.
void read_some(int fd, milliseconds wait) {
  char buffer[4096];
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, static_cast<int>(wait.count())) > 0) {
    if (read(fd, buffer, sizeof buffer) <= 0) return;
  }
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = write(fd, bytes.data(), bytes.size());
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

// The browser's side: it takes the program's command first, so that an
// answer to it finds it waiting, then writes the input and closes its end.
void serve(core::Descriptor commands, core::Descriptor replies, std::string_view input) {
  read_some(commands.get(), milliseconds(50));
  write_all(replies.get(), input);
  replies.reset();
  read_some(commands.get(), milliseconds(200));
}

std::pair<core::Descriptor, core::Descriptor> make_pipe() {
  int fds[2];
  fuzz::check(pipe2(fds, O_CLOEXEC) == 0, "no pipe");
  return {core::Descriptor(fds[0]), core::Descriptor(fds[1])};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  auto [commands_read, commands_write] = make_pipe();
  auto [replies_read, replies_write] = make_pipe();

  std::thread browser(
      [&input, commands = std::move(commands_read), replies = std::move(replies_write)]() mutable {
        serve(std::move(commands), std::move(replies), input);
      });
  if (auto connection =
          browser::DevToolsConnection::open(std::move(commands_write), std::move(replies_read))) {
    int events = 0;
    (*connection)->listen([&events](const std::string&, const nlohmann::json&, const std::string&) {
      ++events;
    });
    const auto start = steady_clock::now();
    (void)(*connection)
        ->call("Browser.getVersion", nlohmann::json::object(), "", start + milliseconds(100));
    fuzz::check(steady_clock::now() - start < milliseconds(1000),
                "a command outlives its deadline");
    (void)(*connection)->is_open();
    (*connection)->close();
  }
  browser.join();
  return 0;
}
