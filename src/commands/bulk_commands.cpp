// The bulk commands of snippets, genius snippets, power snippets and
// unprotected passwords: switch records off and on by tag or by id, delete
// and restore records, add and remove tags.
//
// Every one takes the kind's write lock, changes the list in one pass, saves
// the store once when the count is not 0 and answers the count; "Lock error: "
// before any change, "Save error: " with the change left in memory. Ids and
// tags are compared as whole texts, byte for byte. A bulk delete records a
// tombstone for each id it removed and a restore drops the tombstones of the
// records it brings back, so that a sync pass neither revives the deleted
// records nor deletes the restored ones (a record restored after its deletion
// takes the time of the restore as its updatedAt, which a tombstone does not
// outlive).
#include <algorithm>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bookkeeping/file_type.h"
#include "commands/bulk_tombstones.h"
#include "commands/command_args.h"
#include "commands/command_families.h"
#include "commands/kind_stores.h"
#include "core/clock.h"
#include "core/rfc3339.h"
#include "storage/storage.h"

namespace quillet::commands {
namespace {

using TextSet = std::set<std::string, std::less<>>;
using Texts = std::vector<std::string>;

// The names of one kind's bulk commands; empty where the kind has none.
struct BulkNames {
  // This name and the next two may be empty, and BulkFamily::add then skips them. The other
  // commands are registered without such a check, so their names must be filled in.
  std::string_view set_disabled_by_tag;
  std::string_view enable_only_with_tag;
  std::string_view enable_all;
  std::string_view toggle_disabled;
  std::string_view remove;
  std::string_view restore;
  // Not a command name but the argument key under which the restore command finds its records,
  // such as "snippets" or "passwords".
  std::string_view restore_key;
  std::string_view add_tags;
  std::string_view remove_tags;
};

// With the exact comparison, the tag "work" matches neither "Work" nor "workshop".
bool holds(const Texts& tags, std::string_view tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Reads the clock anew on each call, so records changed by one command can carry slightly
// different times.
std::string now_text(CommandContext& context) {
  return core::to_rfc3339(context.clock.utc_now());
}

// Registers the bulk commands of one storage kind. The kind supplies the store, the record type
// and the file type used for tombstones; its records need id, tags, disabled and updated_at. The
// handlers capture nothing of this object and call only static members, so it is needed only
// during registration and a temporary will do.
template <class Kind>
class BulkFamily {
 public:
  using Store = storage::Store<Kind>;
  using Record = typename Store::Record;
  using Guard = typename Store::WriteGuard;

  explicit BulkFamily(Dispatcher& dispatcher) : dispatcher_(dispatcher) {}

  void add(const BulkNames& names) {
    if (!names.set_disabled_by_tag.empty()) add_set_disabled_by_tag(names.set_disabled_by_tag);
    if (!names.enable_only_with_tag.empty()) add_enable_only_with_tag(names.enable_only_with_tag);
    if (!names.enable_all.empty()) add_enable_all(names.enable_all);
    add_toggle_disabled(names.toggle_disabled);
    add_remove(names.remove);
    add_restore(names.restore, names.restore_key);
    add_add_tags(names.add_tags);
    add_remove_tags(names.remove_tags);
  }

 private:
  // The shared steps: lock, change, save when something changed, count. The
  // `after` step runs once the save was tried, still under the lock.
  template <class Change, class After>
  static CommandReplyJson change_in_bulk(CommandContext& context, Change change, After after) {
    // The guard lives until this function returns, which keeps the change, the save and the
    // `after` step under one write lock.
    Store& store = kind_store<Kind>(context.storage);
    auto guard = store.write_lock();
    if (!guard) return guard.error();
    // The change must answer how many records it altered: that number is the reply and also
    // decides whether anything is saved.
    const std::size_t count = change(guard->list());
    // Leaves before the save and before `after`, so a command that matched nothing writes neither
    // the store nor tombstones.
    if (count == 0) return nlohmann::ordered_json(0);
    const core::Status saved = store.save(*guard);
    // The list in memory has changed even if the save failed, so this step runs in both cases, and
    // only then is the error answered.
    after();
    if (!saved) return saved.error().prefixed("Save error: ");
    return nlohmann::ordered_json(count);
  }
  // For the commands that leave tombstones alone.
  template <class Change>
  static CommandReplyJson change_in_bulk(CommandContext& context, Change change) {
    return change_in_bulk(context, std::move(change), [] {});
  }

  // Passed to all three tombstone calls, so that what a delete records under this name, a restore
  // looks up and drops under the same one.
  static std::string_view file_type() { return sync::file_type_name(Kind::file_type); }

  // Counts only the records whose flag flips. With disabled true and three records that hold the
  // tag, one of them already off, the answer is 2. Neither this command nor the next two change
  // updated_at, while the toggle and the tag commands do.
  void add_set_disabled_by_tag(std::string_view name) {
    dispatcher_.add(name, command(
                              [](CommandContext& context, std::string tag, bool disabled) {
                                return change_in_bulk(context, [&](std::vector<Record>& list) {
                                  std::size_t count = 0;
                                  for (Record& r : list) {
                                    if (holds(r.tags, tag) && r.disabled != disabled) {
                                      r.disabled = disabled;
                                      ++count;
                                    }
                                  }
                                  return count;
                                });
                              },
                              Arg<std::string>{"tag"}, Arg<bool>{"disabled"}));
  }

  void add_enable_only_with_tag(std::string_view name) {
    dispatcher_.add(name, command(
                              [](CommandContext& context, std::string tag) {
                                return change_in_bulk(context, [&](std::vector<Record>& list) {
                                  std::size_t count = 0;
                                  for (Record& r : list) {
                                    // A record is to be off exactly when it lacks the tag. For tag
                                    // "a", a record with it that is off is turned on and one
                                    // without it that is on is turned off, which counts 2; records
                                    // already in the right state are left alone. A tag that no
                                    // record holds switches the whole list off.
                                    const bool wanted = !holds(r.tags, tag);
                                    if (r.disabled != wanted) {
                                      r.disabled = wanted;
                                      ++count;
                                    }
                                  }
                                  return count;
                                });
                              },
                              Arg<std::string>{"tag"}));
  }

  void add_enable_all(std::string_view name) {
    dispatcher_.add(name, command([](CommandContext& context) {
                      return change_in_bulk(context, [](std::vector<Record>& list) {
                        std::size_t count = 0;
                        for (Record& r : list) {
                          // Records that are already on are not counted, so repeating the command
                          // on an unchanged list answers 0 and saves nothing.
                          if (r.disabled) {
                            r.disabled = false;
                            ++count;
                          }
                        }
                        return count;
                      });
                    }));
  }

  void add_toggle_disabled(std::string_view name) {
    dispatcher_.add(name, command(
                              [](CommandContext& context, Texts ids) {
                                // The set makes a repeated id harmless: for the ids "x" and "x",
                                // record x is flipped once and not flipped back. It also keeps the
                                // pass over the list to one lookup per record.
                                const TextSet picked(ids.begin(), ids.end());
                                return change_in_bulk(context, [&](std::vector<Record>& list) {
                                  std::size_t count = 0;
                                  for (Record& r : list) {
                                    if (!picked.contains(r.id)) continue;
                                    // There is no target state: each picked record flips on its
                                    // own, so a mixed selection stays mixed. Ids that match no
                                    // record are passed over and do not count.
                                    r.disabled = !r.disabled;
                                    r.updated_at = now_text(context);
                                    ++count;
                                  }
                                  return count;
                                });
                              },
                              Arg<Texts>{"ids"}));
  }

  void add_remove(std::string_view name) {
    dispatcher_.add(name, command(
                              [](CommandContext& context, Texts ids) {
                                const TextSet picked(ids.begin(), ids.end());
                                // Shared by the two steps below: the change fills it and the
                                // `after` step reads it. Capturing it by reference works because
                                // change_in_bulk has finished with both steps before this handler
                                // returns.
                                Texts removed;
                                return change_in_bulk(
                                    context,
                                    [&](std::vector<Record>& list) {
                                      const std::size_t before = list.size();
                                      // The ids are noted inside the predicate, as the records are
                                      // gone afterwards. The predicate runs once per record, and a
                                      // requested id that is not in the list never reaches
                                      // `removed`, so it gets no tombstone.
                                      std::erase_if(list, [&](const Record& r) {
                                        if (!picked.contains(r.id)) return false;
                                        removed.push_back(r.id);
                                        return true;
                                      });
                                      // With 10 records before and 8 left, the answer is 2,
                                      // however many ids were asked for.
                                      return before - list.size();
                                    },
                                    [&] {
                                      record_tombstones(context.storage.data_dir(), removed,
                                                        file_type(), context.clock);
                                    });
                              },
                              Arg<Texts>{"ids"}));
  }

  // Takes whole records from the caller and not ids, since a deleted record is no longer in the
  // list to be found. Each one is put at the end of the list, so a restored record does not return
  // to its former position.
  void add_restore(std::string_view name, std::string_view key) {
    dispatcher_.add(
        name,
        command(
            [](CommandContext& context, std::vector<Record> records) {
              Texts restored;
              // A record brought back after its deletion is dated now, so that
              // the deletion, which may have reached the cloud, does not remove
              // it again on the next sync.
              Texts given;
              for (const Record& r : records) given.push_back(r.id);
              // Asked before change_in_bulk, whose `after` step removes these same tombstones;
              // later there would be nothing left to tell a deleted record from one that was
              // merely given again.
              const TextSet deleted =
                  tombstoned_ids(context.storage.data_dir(), given, file_type());
              // Read once, so that all records dated by this call carry the same time.
              const std::string now = now_text(context);
              for (Record& r : records) {
                // A record without a tombstone keeps the time it came with.
                if (deleted.contains(r.id)) r.updated_at = now;
              }
              return change_in_bulk(
                  context,
                  [&](std::vector<Record>& list) {
                    for (Record& given : records) {
                      // An existing record with this id makes way first, so that the restore
                      // replaces it and does not leave two with one id. If the caller gives the
                      // same id twice, the later record wins.
                      std::erase_if(list, [&](const Record& r) { return r.id == given.id; });
                      // The id has to be copied before the move on the next line, after which
                      // given.id can no longer be relied on.
                      restored.push_back(given.id);
                      list.push_back(std::move(given));
                    }
                    // Moving the elements out does not change the vector's size. Three given
                    // records therefore answer 3, including any that replaced an existing one, and
                    // an empty argument answers 0 without a save.
                    return records.size();
                  },
                  [&] { remove_tombstones(context.storage.data_dir(), restored, file_type()); });
            },
            Arg<std::vector<Record>>{key}));
  }

  void add_add_tags(std::string_view name) {
    dispatcher_.add(name, command(
                              [](CommandContext& context, Texts ids, Texts tags) {
                                const TextSet picked(ids.begin(), ids.end());
                                return change_in_bulk(context, [&](std::vector<Record>& list) {
                                  std::size_t count = 0;
                                  for (Record& r : list) {
                                    if (!picked.contains(r.id)) continue;
                                    bool added = false;
                                    for (const std::string& tag : tags) {
                                      // Looks at the tags as they grow, so a tag given twice is
                                      // added once: "a" and "a" on a record with "b" give "b",
                                      // "a".
                                      if (holds(r.tags, tag)) continue;
                                      r.tags.push_back(tag);
                                      added = true;
                                    }
                                    // A record that already had all the tags keeps its time and is
                                    // not counted. One that gains several tags counts once, since
                                    // the reply is a number of records and not of tags.
                                    if (!added) continue;
                                    r.updated_at = now_text(context);
                                    ++count;
                                  }
                                  return count;
                                });
                              },
                              Arg<Texts>{"ids"}, Arg<Texts>{"tags"}));
  }

  void add_remove_tags(std::string_view name) {
    dispatcher_.add(name, command(
                              [](CommandContext& context, Texts ids, Texts tags) {
                                const TextSet picked(ids.begin(), ids.end());
                                const TextSet dropped(tags.begin(), tags.end());
                                return change_in_bulk(context, [&](std::vector<Record>& list) {
                                  std::size_t count = 0;
                                  for (Record& r : list) {
                                    if (!picked.contains(r.id)) continue;
                                    // Removes each occurrence of a dropped tag, also when a record
                                    // holds it more than once, and keeps the remaining tags in
                                    // their order.
                                    const auto removed = std::erase_if(
                                        r.tags,
                                        [&](const std::string& t) { return dropped.contains(t); });
                                    // Without this check, a picked record that held none of the
                                    // tags would get a new time and be counted, and the store
                                    // would be saved for nothing.
                                    if (removed == 0) continue;
                                    r.updated_at = now_text(context);
                                    ++count;
                                  }
                                  return count;
                                });
                              },
                              Arg<Texts>{"ids"}, Arg<Texts>{"tags"}));
  }

  Dispatcher& dispatcher_;
};

}  // namespace

// The names are given by position, in the order of the BulkNames fields. As these are all string
// views, two swapped names would still compile and would tie a command to the wrong handler.
void add_bulk_commands(Dispatcher& dispatcher) {
  BulkFamily<storage::SnippetsKind>(dispatcher)
      .add({"bulk_set_snippets_disabled_by_tag", "bulk_enable_only_snippets_with_tag",
            "bulk_enable_all_snippets", "bulk_toggle_disabled_snippets", "bulk_delete_snippets",
            "bulk_restore_snippets", "snippets", "bulk_add_tags_snippets",
            "bulk_remove_tags_snippets"});
  BulkFamily<storage::GeniusSnippetsKind>(dispatcher)
      .add({"bulk_set_genius_disabled_by_tag", "bulk_enable_only_genius_with_tag",
            "bulk_enable_all_genius", "bulk_toggle_disabled_genius", "bulk_delete_genius",
            "bulk_restore_genius", "snippets", "bulk_add_tags_genius", "bulk_remove_tags_genius"});
  BulkFamily<storage::PowerSnippetsKind>(dispatcher)
      .add({"bulk_set_power_disabled_by_tag", "bulk_enable_only_power_with_tag",
            "bulk_enable_all_power", "bulk_toggle_disabled_power", "bulk_delete_power",
            "bulk_restore_power", "snippets", "bulk_add_tags_power", "bulk_remove_tags_power"});
  // The three empty names leave this kind without the commands that switch by tag and the one that
  // enables all. They must stay in place as fillers, because the names after them are matched by
  // position.
  BulkFamily<storage::UnprotectedPasswordsKind>(dispatcher)
      .add({{},
            {},
            {},
            "bulk_toggle_disabled_unprotected_passwords",
            "bulk_delete_unprotected_passwords",
            "bulk_restore_unprotected_passwords",
            "passwords",
            "bulk_add_tags_unprotected_passwords",
            "bulk_remove_tags_unprotected_passwords"});
}

}  // namespace quillet::commands
