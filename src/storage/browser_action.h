// One action of a browser automation run: a tagged union of sixteen kinds,
// tagged by the JSON key "action" whose value is the kind's snake-case name or
// its position 0-15 in the list below. Written as an object with "action"
// first and every field of the kind after it (absent optional texts as null).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "core/record.h"
#include "core/record_codec_instance.h"
#include "core/record_variants.h"

namespace quillet::storage {

// Used both as the initialiser of WaitFor::timeout_ms and as the default in its description, so a
// step built in code and the described field cannot drift apart. The unit is milliseconds: 5000 is
// five seconds.
inline constexpr std::uint64_t kDefaultWaitTimeoutMs = 5000;

namespace browser {

// As with each kind below, describe() pairs a JSON key with the member that holds it. The key
// strings are the stored format: a member can be renamed freely, but a changed key no longer
// matches actions already written.
struct Navigate {
  std::string url;
  static auto describe() {
    using namespace core::fields;
    return record<Navigate>("Navigate", field("url", &Navigate::url));
  }
  // BrowserAction compares its variant by comparing the held values, so a kind without this
  // operator would leave BrowserAction without a usable comparison.
  friend bool operator==(const Navigate&, const Navigate&) = default;
};

struct WaitFor {
  std::string selector;
  std::uint64_t timeout_ms = kDefaultWaitTimeoutMs;
  static auto describe() {
    using namespace core::fields;
    // Only the timeout carries a default here; the selector is described without one.
    return record<WaitFor>("WaitFor", field("selector", &WaitFor::selector),
                           field("timeout_ms", &WaitFor::timeout_ms, kDefaultWaitTimeoutMs));
  }
  friend bool operator==(const WaitFor&, const WaitFor&) = default;
};

struct Click {
  std::string selector;
  static auto describe() {
    using namespace core::fields;
    return record<Click>("Click", field("selector", &Click::selector));
  }
  friend bool operator==(const Click&, const Click&) = default;
};

struct Type {
  std::string selector;
  std::string text;
  static auto describe() {
    using namespace core::fields;
    return record<Type>("Type", field("selector", &Type::selector), field("text", &Type::text));
  }
  friend bool operator==(const Type&, const Type&) = default;
};

// Holds the same single member as Click, ScrollTo, Focus and Hover, yet stays a type of its own:
// the variant and the tag list tell kinds apart by type, so merging two of them would lose the
// tag.
struct Clear {
  std::string selector;
  static auto describe() {
    using namespace core::fields;
    return record<Clear>("Clear", field("selector", &Clear::selector));
  }
  friend bool operator==(const Clear&, const Clear&) = default;
};

struct Press {
  std::string key;
  static auto describe() {
    using namespace core::fields;
    return record<Press>("Press", field("key", &Press::key));
  }
  friend bool operator==(const Press&, const Press&) = default;
};

// Here store_as is a plain string, whereas in Script it is optional; code handling both has to
// treat them differently.
struct GetText {
  std::string selector;
  std::string store_as;
  static auto describe() {
    using namespace core::fields;
    return record<GetText>("GetText", field("selector", &GetText::selector),
                           field("store_as", &GetText::store_as));
  }
  friend bool operator==(const GetText&, const GetText&) = default;
};

struct GetAttribute {
  std::string selector;
  std::string attribute;
  std::string store_as;
  static auto describe() {
    using namespace core::fields;
    return record<GetAttribute>("GetAttribute", field("selector", &GetAttribute::selector),
                                field("attribute", &GetAttribute::attribute),
                                field("store_as", &GetAttribute::store_as));
  }
  friend bool operator==(const GetAttribute&, const GetAttribute&) = default;
};

struct Delay {
  // The zero applies to a Delay built in code; the description below gives the field no default,
  // unlike WaitFor's timeout.
  std::uint64_t ms = 0;
  static auto describe() {
    using namespace core::fields;
    return record<Delay>("Delay", field("ms", &Delay::ms));
  }
  friend bool operator==(const Delay&, const Delay&) = default;
};

struct Script {
  std::string code;
  // None and an empty string are different values: none is written as null, an empty string as "".
  std::optional<std::string> store_as{};
  static auto describe() {
    using namespace core::fields;
    // WriteAbsent::null keeps the key in the output. A script with code "1+1" and no store_as
    // becomes {"action":"script","code":"1+1","store_as":null}.
    return record<Script>("Script", field("code", &Script::code),
                          optional("store_as", &Script::store_as, core::WriteAbsent::null));
  }
  friend bool operator==(const Script&, const Script&) = default;
};

struct Screenshot {
  std::optional<std::string> path{};
  static auto describe() {
    using namespace core::fields;
    // With no path the object still has both keys: {"action":"screenshot","path":null}.
    return record<Screenshot>("Screenshot",
                              optional("path", &Screenshot::path, core::WriteAbsent::null));
  }
  friend bool operator==(const Screenshot&, const Screenshot&) = default;
};

struct Select {
  std::string selector;
  std::string value;
  static auto describe() {
    using namespace core::fields;
    return record<Select>("Select", field("selector", &Select::selector),
                          field("value", &Select::value));
  }
  friend bool operator==(const Select&, const Select&) = default;
};

struct Check {
  std::string selector;
  // The same true is repeated as the described default below; change both together, or actions
  // built in code and the described default will disagree.
  bool checked = true;
  static auto describe() {
    using namespace core::fields;
    return record<Check>("Check", field("selector", &Check::selector),
                         field("checked", &Check::checked, true));
  }
  friend bool operator==(const Check&, const Check&) = default;
};

struct ScrollTo {
  std::string selector;
  static auto describe() {
    using namespace core::fields;
    return record<ScrollTo>("ScrollTo", field("selector", &ScrollTo::selector));
  }
  friend bool operator==(const ScrollTo&, const ScrollTo&) = default;
};

struct Focus {
  std::string selector;
  static auto describe() {
    using namespace core::fields;
    return record<Focus>("Focus", field("selector", &Focus::selector));
  }
  friend bool operator==(const Focus&, const Focus&) = default;
};

struct Hover {
  std::string selector;
  static auto describe() {
    using namespace core::fields;
    return record<Hover>("Hover", field("selector", &Hover::selector));
  }
  friend bool operator==(const Hover&, const Hover&) = default;
};

}  // namespace browser

// Holds exactly one kind at a time. A default-constructed action is a Navigate with an empty url,
// because a variant starts with its first alternative.
struct BrowserAction {
  std::variant<browser::Navigate, browser::WaitFor, browser::Click, browser::Type, browser::Clear,
               browser::Press, browser::GetText, browser::GetAttribute, browser::Delay,
               browser::Script, browser::Screenshot, browser::Select, browser::Check,
               browser::ScrollTo, browser::Focus, browser::Hover>
      action;

  static auto describe() {
    using namespace core::fields;
    using namespace browser;
    // The order of this list is part of the format, since with_index_tags also accepts a kind's
    // position as its tag: 0 is navigate, 8 is delay, 15 is hover. Inserting or moving an entry
    // would give later numbers another meaning, so a new kind belongs at the end, here and in the
    // variant, which keeps the same order.
    return tagged("BrowserAction", "action", &BrowserAction::action,
                  alternative<Navigate>("navigate", "Navigate"),
                  alternative<WaitFor>("wait_for", "WaitFor"), alternative<Click>("click", "Click"),
                  alternative<Type>("type", "Type"), alternative<Clear>("clear", "Clear"),
                  alternative<Press>("press", "Press"), alternative<GetText>("get_text", "GetText"),
                  alternative<GetAttribute>("get_attribute", "GetAttribute"),
                  alternative<Delay>("delay", "Delay"), alternative<Script>("script", "Script"),
                  alternative<Screenshot>("screenshot", "Screenshot"),
                  alternative<Select>("select", "Select"), alternative<Check>("check", "Check"),
                  alternative<ScrollTo>("scroll_to", "ScrollTo"),
                  alternative<Focus>("focus", "Focus"), alternative<Hover>("hover", "Hover"))
        .with_index_tags();
  }
  // Two actions are equal only when they hold the same kind and equal fields: a Click and a Hover
  // on the selector "#a" differ.
  friend bool operator==(const BrowserAction&, const BrowserAction&) = default;
};

}  // namespace quillet::storage

// Pairs with the QUILLET_RECORD_CODEC_INSTANCE line in browser_action.cpp; both name the type in
// full because they stand outside the namespace.
QUILLET_EXTERN_RECORD_CODEC(quillet::storage::BrowserAction);
