// The fake cloud as a program of its own, for the page tests that run in
// Node: it prints "FAKE_CLOUD <base url>", then reads one command a line on
// its standard input and answers each with one line:
//   user ID EMAIL PASSWORD           adds an account
//   session USER_ID FINGERPRINT NAME opens a session of another device
//   fault FUNCTION STATUS BODY       answers the function with that status
//   drop FUNCTION                    closes the function's connections
//   delay FUNCTION MS                answers the function that much later
//   clear                            removes the faults
//   sessions                         the number of open sessions
// It ends at the end of its input.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "support/fake_cloud.h"

using quillet::testing_support::FakeCloud;

namespace {

std::string rest_of(std::istringstream& words) {
  std::string rest;
  std::getline(words >> std::ws, rest);
  return rest;
}

std::string run(FakeCloud& cloud, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "user") {
    std::string id, email, password;
    words >> id >> email >> password;
    cloud.add_user(id, email, password);
    return "ok";
  }
  if (command == "session") {
    std::string user, fingerprint;
    words >> user >> fingerprint;
    cloud.open_session(user, fingerprint, rest_of(words));
    return "ok";
  }
  if (command == "fault") {
    std::string function;
    int status = 0;
    words >> function >> status;
    cloud.inject(FakeCloud::Target::function(function),
                 FakeCloud::Fault::reply(status, rest_of(words)));
    return "ok";
  }
  if (command == "drop") {
    std::string function;
    words >> function;
    cloud.inject(FakeCloud::Target::function(function), FakeCloud::Fault::dropped());
    return "ok";
  }
  if (command == "delay") {
    std::string function;
    int ms = 0;
    words >> function >> ms;
    cloud.inject(FakeCloud::Target::function(function),
                 FakeCloud::Fault::delayed(std::chrono::milliseconds(ms)));
    return "ok";
  }
  if (command == "clear") {
    cloud.clear_faults();
    return "ok";
  }
  if (command == "sessions") return std::to_string(cloud.sessions().size());
  return "unknown command";
}

}  // namespace

int main() {
  FakeCloud cloud;
  std::printf("FAKE_CLOUD %s\n", cloud.base_url().c_str());
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::printf("%s\n", run(cloud, line).c_str());
    std::fflush(stdout);
  }
  for (const std::string& violation : cloud.violations()) {
    std::fprintf(stderr, "fake cloud: %s\n", violation.c_str());
  }
  return cloud.violations().empty() ? 0 : 1;
}
