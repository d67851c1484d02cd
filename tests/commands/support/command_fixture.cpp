/*
 * Builds the objects a command needs around one context and connects the recording application to
 * the dispatcher. A test's invoke parses the payload and hands it to the application, whose
 * handler passes the call on to the dispatcher. Commands that queue work are answered only once
 * finish_tasks has run.
 */
#include "commands/support/command_fixture.h"

#include <gtest/gtest.h>

#include "core/json_parse.h"

namespace quillet::testing_support {

CommandFixture::CommandFixture()
    : vault(storage::VaultServices{files.dir_.path(), files.clock, files.random, vault_watch,
                                   [] { return false; }, [] {}}),
      app(std::make_shared<shell::sim::RecordingApp>()),
      platform([this] {
        ++registry_queries;
        return registry_output;
      }),
      proxy_protection(key_dir.path() / "proxy-password.key"),
      proxy(files.dir_.path(), proxy_protection, files.clock),
      engine(desktop, files.clock, *files.storage, app),
      context{*files.storage, vault,     files.login, files.clock, files.random,   workers, app,
              desktop,        processes, platform,    proxy,       vault_clipboard},
      dispatcher(context, tasks) {
  // The engine link is not among the context's initializers, so it is set here, before a command
  // can be called.
  context.engine = &engine;
  app->add_standard_windows();
  app->set_command_handler([this](shell::CommandCall& call) { return dispatcher.handle(call); });
}

std::shared_ptr<shell::sim::RecordedReply> CommandFixture::invoke(std::string_view command,
                                                                  std::string_view payload_json) {
  core::Result<core::json::Value> payload = core::json::parse(payload_json);
  EXPECT_TRUE(payload.ok()) << payload_json;
  // A payload that does not parse fails the test, yet the call still goes out with a default
  // value.
  return app->invoke("main", std::string(command),
                     payload ? std::move(payload).value() : core::json::Value());
}

std::shared_ptr<shell::sim::RecordedReply> CommandFixture::invoke_bytes(std::string_view command) {
  return app->invoke("main", std::string(command), std::vector<std::uint8_t>{1, 2, 3});
}

void CommandFixture::finish_tasks() {
  tasks.run_all();
  app->run_posted();
}

}  // namespace quillet::testing_support
