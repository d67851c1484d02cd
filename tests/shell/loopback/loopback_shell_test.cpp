/*
 * Runs a loopback shell with real HTTP and socket requests against it, then checks the access rule
 * on its own with a table of requests. The fixture creates the windows, listens, takes origin,
 * token and port out of the returned address, and only then starts the main loop on a second
 * thread. Test bodies act as the client from the test thread, passing the token in the query.
 * State set through the shell's handle is read back over the test channel, and the other way
 * round.
 */
#include "shell/loopback/loopback_shell.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "shell/loopback/access.h"
#include "shell/pages/packed_pages.h"

namespace quillet::shell::loopback {
namespace {

// A loopback shell with two windows, its main loop on a thread of its own.
class LoopbackShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowConfig main{.label = "main", .page = "index.html", .width = 1000, .height = 700};
    WindowConfig menu{
        .label = "context-menu", .page = "context-menu.html", .width = 220, .height = 170};
    const WindowConfig windows[] = {main, menu};
    ASSERT_TRUE(shell.create_windows(windows));
    core::Result<std::string> address = shell.listen();
    ASSERT_TRUE(address) << address.error().text();
    const std::string text = *address;
    origin = text.substr(0, text.find("/?token="));
    token = text.substr(text.find("token=") + 6);
    port = std::stoi(origin.substr(origin.rfind(':') + 1));
    shell.add_test_hook("count", [this] { ++hook_runs; });
    loop = std::thread([this] { shell.run_main_loop(); });
  }

  // gtest calls this even when an assertion in SetUp failed, and then the loop may never have
  // started, hence the joinable check. The join has to come before the members go: destroying a
  // joinable std::thread ends the program, and the loop uses the shell.
  void TearDown() override {
    shell.handle()->request_exit(0);
    if (loop.joinable()) loop.join();
  }

  httplib::Result get(const std::string& path, httplib::Headers headers = {}) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    return client.Get(path, headers);
  }

  // The status of a WebSocket upgrade request, sent over a plain socket.
  int upgrade(const std::string& path, std::optional<std::string> from) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n"
        "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    if (from) request += "Origin: " + *from + "\r\n";
    request += "\r\n";
    (void)::send(fd, request.data(), request.size(), 0);
    // Zero-filled and read one byte short, so the text stays terminated for atoi.
    char answer[64] = {};
    const ssize_t got = ::recv(fd, answer, sizeof answer - 1, 0);
    ::close(fd);
    // In "HTTP/1.1 101" the status starts at offset 9 and ends at 12, so fewer than 12 bytes can't
    // hold it; atoi stops at the space that follows.
    if (got < 12) return -1;
    return std::atoi(answer + 9);
  }

  LoopbackShell shell{bridge::BuiltinServices{}, [](std::string_view) {}};
  std::thread loop;
  // Atomic because the hook runs while the test thread is waiting in its HTTP request, so on
  // another thread than the one that reads the count.
  std::atomic<int> hook_runs = 0;
  std::string origin;
  std::string token;
  int port = 0;
};

TEST_F(LoopbackShellTest, ServesPagesWithTheTokenAndThePolicy) {
  const httplib::Result page = get("/context-menu.html?label=context-menu&token=" + token);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<title>Context Menu</title>"), std::string::npos);
  const std::string policy = page->get_header_value("Content-Security-Policy");
  EXPECT_NE(policy.find("script-src 'self';"), std::string::npos);
  EXPECT_NE(policy.find("connect-src 'self' ws://127.0.0.1:" + std::to_string(port) + ";"),
            std::string::npos);
  EXPECT_EQ(get("/?token=" + token)->status, 200);
  // Sent with the right token, so the 404 is about the path and not about access.
  EXPECT_EQ(get("/missing.html?token=" + token)->status, 404);
}

TEST_F(LoopbackShellTest, RefusesAMissingOrWrongTokenAndForeignOrigins) {
  const std::string page = "/index.html?label=main&token=";
  EXPECT_EQ(get("/index.html")->status, 401);
  EXPECT_EQ(get(page)->status, 401);
  // Shifted by one character, "abc" becoming "bc0": the length is right, so only a comparison of
  // the content can refuse it.
  EXPECT_EQ(get(page + token.substr(1) + "0")->status, 401);
  EXPECT_EQ(get("/test/state")->status, 401);
  EXPECT_EQ(get(page + token, {{"Origin", "http://evil.example"}})->status, 403);
  // The same address on another port is a foreign origin too.
  EXPECT_EQ(get(page + token, {{"Origin", "http://127.0.0.1:1"}})->status, 403);
  EXPECT_EQ(get(page + token, {{"Origin", origin}})->status, 200);
}

TEST_F(LoopbackShellTest, TheBuiltScriptsNeedNoToken) {
  for (const pages::PackedFile& file : pages::packed_files()) {
    if (!file.path.starts_with("/assets/")) continue;
    EXPECT_EQ(get(std::string(file.path))->status, 200) << file.path;
  }
  // A browser asks for the favicon by itself, without the token.
  const httplib::Result favicon = get("/favicon.ico");
  ASSERT_TRUE(favicon);
  EXPECT_EQ(favicon->status, 200);
  EXPECT_EQ(favicon->get_header_value("Content-Type"), "image/png");
}

TEST_F(LoopbackShellTest, TheBridgeRefusesToUpgradeWithoutTokenOrFromAForeignOrigin) {
  EXPECT_EQ(upgrade("/bridge?label=main", std::nullopt), 401);
  EXPECT_EQ(upgrade("/bridge?label=main&token=" + token, "http://evil.example"), 403);
  // Browsers send the literal text "null" for an opaque origin, such as a sandboxed frame's; it
  // must not pass for a missing header.
  EXPECT_EQ(upgrade("/bridge?label=main&token=" + token, "null"), 403);
  // The same request with the token and the shell's own origin is accepted.
  EXPECT_EQ(upgrade("/bridge?label=main&token=" + token, origin), 101);
}

TEST_F(LoopbackShellTest, TheTestChannelAnswersWindowState) {
  ASSERT_TRUE(shell.handle()->window("context-menu")->show());
  const httplib::Result state = get("/test/state?token=" + token);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->status, 200);
  const nlohmann::json json = nlohmann::json::parse(state->body);
  EXPECT_EQ(json["windows"]["context-menu"]["visible"], true);
  EXPECT_EQ(json["windows"]["main"]["visible"], false);
  EXPECT_EQ(json["windows"]["main"]["width"], 1000);
  EXPECT_EQ(json["log"].back()["action"], "context-menu.show");
  // No tray icon is in place yet.
  EXPECT_EQ(get("/test/tray?id=show&token=" + token)->status, 409);
}

TEST_F(LoopbackShellTest, TheTestChannelAnswersTheNextFileDialog) {
  ASSERT_EQ(get("/test/file-dialog?path=%2Ftmp%2Fa.csv&token=" + token)->status, 200);
  // Blocks until the callback has delivered a path, which is also what keeps the captured
  // reference to the local promise valid.
  const auto pick = [this] {
    std::promise<std::optional<std::string>> picked;
    shell.handle()->pick_file_to_open(
        FileDialog{.title = "Import", .filters = {FileFilter{"CSV", {"csv"}}}},
        [&picked](std::optional<std::string> path) { picked.set_value(std::move(path)); });
    return picked.get_future().get();
  };
  EXPECT_EQ(pick(), "/tmp/a.csv");
  // The prepared answer serves one dialog only; the next one comes back as if nothing was picked.
  EXPECT_EQ(pick(), std::nullopt);
  const nlohmann::json json = nlohmann::json::parse(get("/test/state?token=" + token)->body);
  EXPECT_EQ(json["log"].back()["action"], "dialog.file(CSV:csv)");
}

TEST_F(LoopbackShellTest, TheTestChannelRunsTheProgramsHooksByName) {
  const httplib::Result ran = get("/test/hook?name=count&token=" + token);
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status, 200);
  // Read right after the response, so the hook has to have finished before the channel answers.
  EXPECT_EQ(hook_runs, 1);
  EXPECT_EQ(get("/test/hook?name=other&token=" + token)->status, 404);
  EXPECT_EQ(get("/test/hook?name=count")->status, 401);
  // Still 1: neither the unknown name nor the request without a token ran the hook.
  EXPECT_EQ(hook_runs, 1);
}

TEST(LoopbackAccess, HostOriginAndToken) {
  const std::string own = "http://127.0.0.1:4000";
  const std::string host = "127.0.0.1:4000";
  struct Case {
    RequestFacts request;
    Access access;
  };
  // Each request gives path, token, origin and host, in that order. A token that is only a prefix
  // ("to" for "tok") counts as none, and localhost is foreign although it names the same machine,
  // since the origin has to match own. A missing origin is accepted, a missing host is not. Assets
  // and icons are excused from the token alone, so a foreign origin is still refused there, and a
  // path that climbs out of /assets/ with ".." needs the token again.
  const Case cases[] = {
      {{"/index.html", "tok", std::nullopt, host}, Access::allowed},
      {{"/index.html", "tok", own, host}, Access::allowed},
      {{"/index.html", std::nullopt, std::nullopt, host}, Access::no_token},
      {{"/index.html", "to", std::nullopt, host}, Access::no_token},
      {{"/index.html", "tok", "http://localhost:4000", host}, Access::foreign_origin},
      {{"/index.html", "tok", std::nullopt, "evil.example:4000"}, Access::foreign_host},
      {{"/index.html", "tok", std::nullopt, std::nullopt}, Access::foreign_host},
      {{"/assets/a.js", std::nullopt, std::nullopt, host}, Access::allowed},
      {{"/icon.png", std::nullopt, std::nullopt, host}, Access::allowed},
      {{"/favicon.ico", std::nullopt, std::nullopt, host}, Access::allowed},
      {{"/assets/../index.html", std::nullopt, std::nullopt, host}, Access::no_token},
      {{"/assets/a.js", std::nullopt, "http://evil.example", host}, Access::foreign_origin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(check_access(c.request, "tok", own), c.access) << c.request.path;
  }
}

}  // namespace
}  // namespace quillet::shell::loopback
