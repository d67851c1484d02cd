// The fake cloud as a program of its own, for the page tests that run in
// Node: it prints "FAKE_CLOUD <base url>", then reads one command a line on
// its standard input and answers each with one line:
//   user ID EMAIL PASSWORD           adds an account
//   session USER_ID FINGERPRINT NAME opens a session of another device
//   fault TARGET STATUS BODY         answers the target with that status
//   cut TARGET BYTES                 the normal answer without its last BYTES
//   oversized TARGET BYTES           answers 200 with that many blanks
//   foreign TARGET PATH              a download answered with the file at PATH
//   drop TARGET                      closes the target's connections
//   delay TARGET MS                  answers the target that much later
//   once COMMAND ...                 the fault of COMMAND serves one request
//   clear                            removes the faults
//   clock SECONDS                    the fake's clock (its Date headers) that
//                                    far from the machine's
//   sessions                         the number of open sessions
//   file USER_ID PATH BASE64         puts a file of the user in place
//   read USER_ID PATH                the file in base64, or "none"
//   v1 USER_ID PROFILE...            the metadata of the version 1 layout,
//                                    listing the profiles (their files are put
//                                    in place with `file` as PROFILE/NAME)
// A TARGET is a function ("auth-login"), a storage action
// ("sync-storage:download") or a storage action on one path
// ("sync-storage:download:snippets.json").
// It ends at the end of its input.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "core/crypto/base64.h"
#include "core/crypto/secret.h"
#include "support/fake_cloud.h"

using quillet::testing_support::FakeCloud;

namespace {

std::string rest_of(std::istringstream& words) {
  std::string rest;
  std::getline(words >> std::ws, rest);
  return rest;
}

FakeCloud::Target target_of(const std::string& text) {
  const std::string storage = "sync-storage";
  if (text != storage && !text.starts_with(storage + ":")) return FakeCloud::Target::function(text);
  if (text == storage) return FakeCloud::Target{storage};
  const std::string action_and_path = text.substr(storage.size() + 1);
  const std::size_t colon = action_and_path.find(':');
  if (colon == std::string::npos) return FakeCloud::Target::storage(action_and_path);
  return FakeCloud::Target::storage(action_and_path.substr(0, colon),
                                    action_and_path.substr(colon + 1));
}

// The fault a fault command names, with its target; false for another command.
bool read_fault(const std::string& command, std::istringstream& words, FakeCloud::Target& target,
                FakeCloud::Fault& fault) {
  static const std::set<std::string> kFaults{"fault",   "cut",  "oversized",
                                             "foreign", "drop", "delay"};
  if (!kFaults.contains(command)) return false;
  std::string name;
  words >> name;
  target = target_of(name);
  if (command == "fault") {
    int status = 0;
    words >> status;
    fault = FakeCloud::Fault::reply(status, rest_of(words));
  } else if (command == "cut") {
    std::size_t bytes = 0;
    words >> bytes;
    fault = FakeCloud::Fault::cut_short(bytes);
  } else if (command == "oversized") {
    std::size_t bytes = 0;
    words >> bytes;
    fault = FakeCloud::Fault::reply(200, std::string(bytes, ' '));
  } else if (command == "foreign") {
    fault = FakeCloud::Fault::foreign(rest_of(words));
  } else if (command == "drop") {
    fault = FakeCloud::Fault::dropped();
  } else {
    int ms = 0;
    words >> ms;
    fault = FakeCloud::Fault::delayed(std::chrono::milliseconds(ms));
  }
  return true;
}

std::string run(FakeCloud& cloud, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  const bool once = command == "once";
  if (once) words >> command;
  FakeCloud::Target target;
  FakeCloud::Fault fault;
  if (read_fault(command, words, target, fault)) {
    if (once) fault.only(1);
    cloud.inject(target, std::move(fault));
    return "ok";
  }
  if (once) return "unknown command";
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
  if (command == "clear") {
    cloud.clear_faults();
    return "ok";
  }
  if (command == "sessions") return std::to_string(cloud.sessions().size());
  if (command == "clock") {
    long long seconds = 0;
    words >> seconds;
    cloud.set_clock_offset(std::chrono::seconds(seconds));
    return "ok";
  }
  if (command == "file") {
    std::string user, path, encoded;
    words >> user >> path >> encoded;
    auto bytes = quillet::crypto::base64_decode(encoded);
    if (!bytes) return "bad base64";
    cloud.put_file(user, path, std::string(bytes->begin(), bytes->end()));
    return "ok";
  }
  if (command == "read") {
    std::string user, path;
    words >> user >> path;
    const std::optional<std::string> bytes = cloud.file(user, path);
    if (!bytes) return "none";
    return quillet::crypto::base64_encode(quillet::crypto::bytes_of(*bytes));
  }
  if (command == "v1") {
    std::string user, profile;
    words >> user;
    std::map<std::string, FakeCloud::ProfileFiles> profiles;
    while (words >> profile) profiles[profile];
    cloud.put_v1_layout(user, profiles);
    return "ok";
  }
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
