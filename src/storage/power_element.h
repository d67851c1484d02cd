// One step of a power snippet, a tagged union by the JSON key "type": a text
// to put in place ("text"), a Tab or Enter press ("tab", "enter"), a program
// or document to open ("launch"), or a browser automation run ("browser").
// Written as an object with "type" first and every field of the step after it.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/record_variants.h"
#include "storage/browser_config.h"

namespace quillet::storage {

namespace power {

struct Text {
  std::string content;
  // The pages keep the text hidden on screen, and a run takes it off the
  // clipboard when it ends; it is stored, written and pasted like any other.
  bool secret = false;
  static auto describe() {
    using namespace core::fields;
    return record<Text>("Text", field("content", &Text::content),
                        field("secret", &Text::secret, false));
  }
  friend bool operator==(const Text&, const Text&) = default;
};

struct Tab {
  static auto describe() { return core::fields::record<Tab>("Tab"); }
  friend bool operator==(const Tab&, const Tab&) = default;
};

struct Enter {
  static auto describe() { return core::fields::record<Enter>("Enter"); }
  friend bool operator==(const Enter&, const Enter&) = default;
};

struct Launch {
  std::string path;
  std::string args;  // the command-line argument text; empty means none
  static auto describe() {
    using namespace core::fields;
    return record<Launch>("Launch", field("path", &Launch::path),
                          field("args", &Launch::args, std::string()));
  }
  friend bool operator==(const Launch&, const Launch&) = default;
};

struct Browser {
  BrowserConfig config;
  static auto describe() {
    using namespace core::fields;
    return record<Browser>("Browser", field("config", &Browser::config));
  }
  friend bool operator==(const Browser&, const Browser&) = default;
};

}  // namespace power

struct PowerElement {
  std::variant<power::Text, power::Tab, power::Enter, power::Launch, power::Browser> step;

  static auto describe() {
    using namespace core::fields;
    using namespace power;
    return tagged("PowerElement", "type", &PowerElement::step, alternative<Text>("text", "Text"),
                  alternative<Tab>("tab", "Tab"), alternative<Enter>("enter", "Enter"),
                  alternative<Launch>("launch", "Launch"),
                  alternative<Browser>("browser", "Browser"));
  }
  friend bool operator==(const PowerElement&, const PowerElement&) = default;
};

// An independent deep copy of a step list, for a run that must not share
// anything with the store's records.
std::vector<PowerElement> clone_power_elements(const std::vector<PowerElement>& elements);

}  // namespace quillet::storage

QUILLET_EXTERN_RECORD_CODEC(quillet::storage::PowerElement);
