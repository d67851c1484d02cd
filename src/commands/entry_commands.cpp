// The list, read, create, update and delete commands of the entry kinds:
// snippets, genius snippets, power snippets, templates and unprotected
// passwords. One generic set of bodies; each kind says how a record is made
// from its create argument and how an update argument changes it.
//
// Changes hold the store's write lock from the lookup to the end of the save.
// A failed save answers "Save error: " with the change left in memory and no
// pending change recorded; the single delete records a tombstone of the kind.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command_args.h"
#include "commands/command_families.h"
#include "commands/kind_stores.h"
#include "core/clock.h"
#include "core/ids.h"
#include "core/record.h"
#include "core/rfc3339.h"
#include "storage/storage.h"

namespace quillet::commands {
namespace {

// The fields every new record gets alike.
struct NewRecordStamp {
  std::string id;
  // Each make copies this into created_at and then moves it into updated_at, so a new record
  // starts with the two equal.
  std::string now;
};

// Moves a given value into the field and leaves the field as it was when the update left it out.
// The optional is not reset afterwards and holds a moved-from value, so an update can be applied
// only once.
template <class T>
void set_if_given(T& field, std::optional<T>& given) {
  if (given) field = std::move(*given);
}

// The traits add_entry_family reads for one kind: the store's Kind, the argument types, the
// command names, and make and apply. A member missing from such a struct shows up as a compile
// error when the family is instantiated.
struct SnippetEntries {
  using Kind = storage::SnippetsKind;
  using Create = storage::SnippetCreate;
  using Update = storage::SnippetUpdate;
  static constexpr std::string_view get_all = "get_all_snippets";
  static constexpr std::string_view get_one = "get_snippet";
  static constexpr std::string_view create = "create_snippet";
  static constexpr std::string_view update = "update_snippet";
  static constexpr std::string_view remove = "delete_snippet";
  // The name the page gives the record argument, in both the create and the update command.
  static constexpr std::string_view argument = "snippet";
  // The id is appended straight to this text, so the space at its end is part of the message.
  static constexpr std::string_view not_found = "Snippet not found: ";

  // Takes both arguments by value so that strings and lists can be moved into the record. Fields
  // not set here, such as disabled, keep the record's own defaults.
  static storage::Snippet make(Create c, NewRecordStamp stamp) {
    storage::Snippet s;
    s.id = std::move(stamp.id);
    s.name = std::move(c.name);
    s.abbreviation = std::move(c.abbreviation);
    s.title = std::move(c.title);
    s.content = std::move(c.content);
    s.tags = std::move(c.tags);
    // Copied here because the next line moves the same string away; swapping the two kinds of
    // assignment would leave one time without its text.
    s.created_at = stamp.now;
    s.updated_at = std::move(stamp.now);
    s.is_rich_text = c.is_rich_text;
    return s;
  }
  static void apply(storage::Snippet& s, Update u) {
    set_if_given(s.name, u.name);
    set_if_given(s.abbreviation, u.abbreviation);
    set_if_given(s.content, u.content);
    set_if_given(s.tags, u.tags);
    set_if_given(s.disabled, u.disabled);
    set_if_given(s.is_rich_text, u.is_rich_text);
    // Assigned without a test, unlike the fields above: whatever title the update carries replaces
    // the stored one, so a caller that wants to keep the title has to send it again.
    s.title = std::move(u.title);
  }
};

struct GeniusSnippetEntries {
  using Kind = storage::GeniusSnippetsKind;
  using Create = storage::GeniusSnippetCreate;
  using Update = storage::GeniusSnippetUpdate;
  static constexpr std::string_view get_all = "get_all_genius_snippets";
  static constexpr std::string_view get_one = "get_genius_snippet";
  static constexpr std::string_view create = "create_genius_snippet";
  static constexpr std::string_view update = "update_genius_snippet";
  static constexpr std::string_view remove = "delete_genius_snippet";
  static constexpr std::string_view argument = "snippet";
  static constexpr std::string_view not_found = "Genius snippet not found: ";

  static storage::GeniusSnippet make(Create c, NewRecordStamp stamp) {
    storage::GeniusSnippet g;
    g.id = std::move(stamp.id);
    g.abbreviation = std::move(c.abbreviation);
    g.title = std::move(c.title);
    g.template_text = std::move(c.template_text);
    g.tags = std::move(c.tags);
    g.created_at = stamp.now;
    g.updated_at = std::move(stamp.now);
    return g;
  }
  // The title follows the snippets' rule and is replaced by each update; the other fields change
  // only when given. The id and created_at are not touched, and updated_at is set by the caller.
  static void apply(storage::GeniusSnippet& g, Update u) {
    set_if_given(g.abbreviation, u.abbreviation);
    set_if_given(g.template_text, u.template_text);
    set_if_given(g.tags, u.tags);
    set_if_given(g.disabled, u.disabled);
    g.title = std::move(u.title);
  }
};

struct PowerSnippetEntries {
  using Kind = storage::PowerSnippetsKind;
  using Create = storage::PowerSnippetCreate;
  using Update = storage::PowerSnippetUpdate;
  static constexpr std::string_view get_all = "get_all_power_snippets";
  static constexpr std::string_view get_one = "get_power_snippet";
  static constexpr std::string_view create = "create_power_snippet";
  static constexpr std::string_view update = "update_power_snippet";
  static constexpr std::string_view remove = "delete_power_snippet";
  static constexpr std::string_view argument = "snippet";
  static constexpr std::string_view not_found = "Power snippet not found: ";

  static storage::PowerSnippet make(Create c, NewRecordStamp stamp) {
    storage::PowerSnippet p;
    p.id = std::move(stamp.id);
    p.abbreviation = std::move(c.abbreviation);
    p.title = std::move(c.title);
    // The shortcut comes with the create argument and, as apply shows, is replaced as a whole by
    // later updates.
    p.shortcut = std::move(c.shortcut);
    p.elements = std::move(c.elements);
    p.tags = std::move(c.tags);
    p.created_at = stamp.now;
    p.updated_at = std::move(stamp.now);
    return p;
  }
  static void apply(storage::PowerSnippet& p, Update u) {
    set_if_given(p.abbreviation, u.abbreviation);
    set_if_given(p.elements, u.elements);
    set_if_given(p.tags, u.tags);
    set_if_given(p.disabled, u.disabled);
    // Title and shortcut are both overwritten by each update, so an update that means to change
    // only the elements must still carry the current values of these two.
    p.title = std::move(u.title);
    p.shortcut = std::move(u.shortcut);
  }
};

struct TemplateEntries {
  using Kind = storage::TemplatesKind;
  using Create = storage::TemplateCreate;
  using Update = storage::TemplateUpdate;
  static constexpr std::string_view get_all = "get_all_templates";
  static constexpr std::string_view get_one = "get_template";
  static constexpr std::string_view create = "create_template";
  static constexpr std::string_view update = "update_template";
  static constexpr std::string_view remove = "delete_template";
  static constexpr std::string_view argument = "template";
  static constexpr std::string_view not_found = "Template not found: ";

  static storage::Template make(Create c, NewRecordStamp stamp) {
    storage::Template t;
    t.id = std::move(stamp.id);
    t.name = std::move(c.name);
    t.abbreviation = std::move(c.abbreviation);
    // A new template gets its body here alone; the older plain body, content, stays at its
    // default.
    t.clipboard_data = std::move(c.clipboard_data);
    t.tags = std::move(c.tags);
    t.created_at = stamp.now;
    t.updated_at = std::move(stamp.now);
    return t;
  }
  // No field is cleared by being left out: an update with only a name leaves the abbreviation,
  // tags, state and body as they were.
  static void apply(storage::Template& t, Update u) {
    set_if_given(t.name, u.name);
    set_if_given(t.abbreviation, u.abbreviation);
    set_if_given(t.tags, u.tags);
    set_if_given(t.disabled, u.disabled);
    // New clipboard content replaces the old whole, the older plain body too.
    if (u.clipboard_data) {
      t.clipboard_data = std::move(*u.clipboard_data);
      t.content.reset();
    }
  }
};

struct UnprotectedPasswordEntries {
  using Kind = storage::UnprotectedPasswordsKind;
  using Create = storage::UnprotectedPasswordCreate;
  using Update = storage::UnprotectedPasswordUpdate;
  static constexpr std::string_view get_all = "get_all_unprotected_passwords";
  // A default string_view is empty, which makes add_entry_family leave out the command that reads
  // a single record of this kind.
  static constexpr std::string_view get_one = {};
  static constexpr std::string_view create = "create_unprotected_password";
  static constexpr std::string_view update = "update_unprotected_password";
  static constexpr std::string_view remove = "delete_unprotected_password";
  static constexpr std::string_view argument = "data";
  static constexpr std::string_view not_found = "Unprotected password not found: ";

  static storage::UnprotectedPassword make(Create c, NewRecordStamp stamp) {
    storage::UnprotectedPassword p;
    p.id = std::move(stamp.id);
    p.name = std::move(c.name);
    p.abbreviation = std::move(c.abbreviation);
    p.username = std::move(c.username);
    p.password = std::move(c.password);
    p.website = std::move(c.website);
    p.tags = std::move(c.tags);
    p.created_at = stamp.now;
    p.updated_at = std::move(stamp.now);
    p.auto_insert_username = c.auto_insert_username;
    p.auto_submit = c.auto_submit;
    return p;
  }
  // A stored user name or web site is only ever replaced, never removed.
  static void apply(storage::UnprotectedPassword& p, Update u) {
    set_if_given(p.name, u.name);
    set_if_given(p.abbreviation, u.abbreviation);
    // The stored user name is optional itself, so the whole optional is moved over. The test in
    // front keeps an update without a user name from emptying the stored one.
    if (u.username) p.username = std::move(u.username);
    set_if_given(p.password, u.password);
    if (u.website) p.website = std::move(u.website);
    set_if_given(p.tags, u.tags);
    set_if_given(p.auto_insert_username, u.auto_insert_username);
    set_if_given(p.auto_submit, u.auto_submit);
    set_if_given(p.disabled, u.disabled);
  }
};

// Takes the time from the context's clock, not from the system directly, so create and update
// follow whichever clock the context holds and write their times in one format.
std::string now_text(CommandContext& context) {
  return core::to_rfc3339(context.clock.utc_now());
}

// Registers the commands of one kind under the names E gives. The bodies are the same for each
// kind: E::Kind selects the store through kind_store, E::Kind::list is the pointer to member that
// finds the records in the store's root, and make and apply do the work that depends on the
// record's fields.
template <class E>
void add_entry_family(Dispatcher& dispatcher) {
  using Create = typename E::Create;
  using Update = typename E::Update;
  using Record = typename storage::Store<typename E::Kind>::Record;

  // The list goes from the published snapshot straight to its text: no copy
  // of the records and no document in between.
  dispatcher.add(E::get_all,
                 [](CommandContext& context, const CommandInput&) -> core::Result<std::string> {
                   // The result is kept in a local so that the snapshot stays alive while the text
                   // is written from it.
                   auto current = kind_store<typename E::Kind>(context.storage).read();
                   if (!current) return current.error();
                   return core::compact_text((*current)->root().*E::Kind::list);
                 });

  // An ordinary run-time test, not if constexpr: the body below is compiled for a kind without
  // this command too, so find and write_record must accept the records of each kind.
  if (!E::get_one.empty()) {
    dispatcher.add(E::get_one, command(
                                   [](CommandContext& context, std::string id) -> CommandReplyJson {
                                     auto found =
                                         kind_store<typename E::Kind>(context.storage).find(id);
                                     // Two tests for two outcomes: a store that cannot be read is
                                     // an error, while an id nobody holds answers null. Update and
                                     // delete treat an unknown id as an error instead.
                                     if (!found) return found.error();
                                     if (!*found) return null_reply();
                                     return core::write_record(**found);
                                   },
                                   Arg<std::string>{"id"}));
  }

  dispatcher.add(
      E::create,
      command(
          [](CommandContext& context, Create create) -> CommandReplyJson {
            // The guard lives until the body returns, so the append and the save happen under one
            // lock and no other writer's change can slip in between.
            auto guard = kind_store<typename E::Kind>(context.storage).write_lock();
            if (!guard) return guard.error();
            NewRecordStamp stamp{core::new_uuid_v4(context.random), now_text(context)};
            Record record = E::make(std::move(create), std::move(stamp));
            // The list gets a copy, since the reply is written from the local record after the
            // save.
            guard->list().push_back(record);
            if (core::Status saved = kind_store<typename E::Kind>(context.storage).save(*guard);
                !saved) {
              return saved.error().prefixed("Save error: ");
            }
            return core::write_record(record);
          },
          Arg<Create>{E::argument}));

  dispatcher.add(
      E::update,
      command(
          [](CommandContext& context, std::string id, Update update) -> CommandReplyJson {
            auto& store = kind_store<typename E::Kind>(context.storage);
            // The lock is taken before the lookup, so the position found below still names the
            // same record when it is changed.
            auto guard = store.write_lock();
            if (!guard) return guard.error();
            // Found in the published list, changed in the guard's copy of it:
            // an unknown id copies nothing.
            const auto& records = guard->view().*E::Kind::list;
            // Stops at the first record with the id; a later duplicate would stay unchanged.
            const auto found = std::find_if(records.begin(), records.end(),
                                            [&](const Record& r) { return r.id == id; });
            if (found == records.end()) return core::Error(std::string(E::not_found) + id);
            // The iterator belongs to the published list and must not be used on the guard's own,
            // so only its distance from the start is carried over: a record found at begin() + 2
            // is changed at index 2.
            Record& record = guard->list()[static_cast<std::size_t>(found - records.begin())];
            E::apply(record, std::move(update));
            // Set after apply and whatever the update held, so an update that gives no fields
            // still moves the time forward.
            record.updated_at = now_text(context);
            if (core::Status saved = store.save(*guard); !saved) {
              return saved.error().prefixed("Save error: ");
            }
            // The reference points into the guard's list, so the reply has to be written while the
            // guard is still in scope.
            return core::write_record(record);
          },
          Arg<std::string>{"id"}, Arg<Update>{E::argument}));

  dispatcher.add(E::remove, command(
                                [](CommandContext& context, std::string id) -> CommandReplyJson {
                                  // No guard is taken here: lookup, removal and save are all left
                                  // to delete_one. Its error is passed on as it comes, without the
                                  // prefix that create and update put before a failed save.
                                  auto deleted =
                                      kind_store<typename E::Kind>(context.storage).delete_one(id);
                                  if (!deleted) return deleted.error();
                                  // The inner value tells whether a record was removed; a false
                                  // one means the id was unknown.
                                  if (!*deleted) return core::Error(std::string(E::not_found) + id);
                                  return null_reply();
                                },
                                Arg<std::string>{"id"}));
}

}  // namespace

// A further kind needs a traits struct, a line here and a kind_store specialization; the general
// kind_store template is declared without a body, so a forgotten specialization fails at link
// time.
void add_entry_commands(Dispatcher& dispatcher) {
  add_entry_family<SnippetEntries>(dispatcher);
  add_entry_family<GeniusSnippetEntries>(dispatcher);
  add_entry_family<PowerSnippetEntries>(dispatcher);
  add_entry_family<TemplateEntries>(dispatcher);
  add_entry_family<UnprotectedPasswordEntries>(dispatcher);
}

}  // namespace quillet::commands
