// One entry store: the whole root record of one entry file, held in memory
// while the program runs, generic over the kind of file.
//
// A kind describes its file once:
//
//   struct SnippetsKind {
//     using Root = SnippetData;                       // field table, owner_id member
//     static constexpr std::string_view file_name = "snippets.json";
//     static constexpr sync::FileType file_type = sync::FileType::Snippets;
//     static constexpr auto list = &SnippetData::snippets;  // records with `id`
//     static Root empty_root() { return default_snippet_data(); }
//     // optional: static bool convert(Root&);  older records brought up to
//     // date on loading; true when any was
//   };
//
// Behaviour:
// - The file is loaded on first use, exactly once, by whichever thread comes
//   first, under the write lock. Temporary files that an interrupted save left
//   beside it are removed first. A missing file gives `empty_root()` and
//   creates nothing. A file that exists but cannot be read or parsed is moved
//   aside ("<name>.unreadable-<stamp>") and the store starts from
//   `empty_root()`; should that move fail, every save tries it again first and
//   fails while it cannot be done, so the file is never overwritten. Where the
//   unusable file was last kept (its new path, or its own while the move
//   fails) is asked with `unreadable_kept_as`.
// - Records that `convert` changed are written back to the file at once by the
//   first load and by reload, under the write lock (with the owner id as read,
//   and without a pending change); `load` alone only converts its copy.
// - Changes happen under the write lock (write_lock). The guard marks the
//   store broken for good when it is released while an exception unwinds;
//   from then on every operation fails with the lock error. The first change
//   through a guard works on a copy of the published root, which the guard
//   publishes when it is released: the store keeps one copy of its records
//   between changes.
// - Readers (read, snapshot, find) work on the published snapshot: they never
//   wait for a writer's file write. snapshot and find hand out copies that the
//   caller owns; find goes through the snapshot's id index. A snapshot that is
//   replaced is freed by the writer, outside the lock that readers take, and
//   one that readers still hold is kept until they let it go and freed by a
//   later publication: a reader never pays for a snapshot's destruction, and
//   with a background executor (StoreServices) neither does the change; that
//   executor then hands the memory of a large one back to the system.
// - Indexes registered with prepare_index are made for each snapshot before
//   it is published, on the publishing thread, or carried over from the
//   snapshot it replaces when the change left what they hold as it was; so a
//   reader finds them ready. A save makes them for the guard's changed root
//   while a thread of its own writes the file; they are published with that
//   root unless the root is changed again through the guard (root(), list(),
//   replace_root()) before it is released, when they are made at the release.
// - bump_use_count raises a use count in memory and on file a second later,
//   with every raise of that second, through one change and save, when the
//   services give a background executor (an expansion's raise then never waits
//   for a file write, and a burst of expansions writes the file once); without
//   one, at once. save_use_counts makes the raises kept aside at once.
// - save writes the file whole (atomically, the text going to the file as it
//   is made), with the root's owner id or, when it has none, the signed-in
//   account's id (the root itself is not changed), and then records the
//   pending sync change of the kind; the two files share one sync of the data
//   folder.
// - reload holds the write lock from reading the file to replacing the root,
//   so a change saved meanwhile is never silently replaced.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "bookkeeping/file_type.h"
#include "bookkeeping/tombstones.h"
#include "core/files.h"
#include "core/heap_trim.h"
#include "core/result.h"
#include "storage/data_dir.h"
#include "storage/id_index.h"
#include "storage/root_file.h"
#include "storage/store_error.h"
#include "storage/store_services.h"
#include "storage/store_snapshot.h"

namespace quillet::storage {

// useCount + 1, stopping at the largest value the files can hold.
inline std::uint32_t raised_use_count(std::uint32_t count) {
  return count == std::numeric_limits<std::uint32_t>::max() ? count : count + 1;
}

template <class Kind>
class Store {
 public:
  using Root = typename Kind::Root;
  using List = std::remove_cvref_t<decltype(std::declval<Root&>().*Kind::list)>;
  using Record = typename List::value_type;
  using Snapshot = StoreSnapshot<Root>;

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& other) noexcept
        : store_(std::exchange(other.store_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_(other.exceptions_),
          draft_(std::move(other.draft_)),
          prepared_(std::move(other.prepared_)) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
      if (store_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) {
        store_->broken_ = true;
      } else if (draft_) {
        store_->publish(std::move(draft_), std::move(prepared_));
      }
    }

    // The root to change: on first use a copy of the published one, which the
    // store publishes when the guard is released.
    Root& root() {
      if (!draft_) draft_ = std::make_shared<Root>(store_->published_->root());
      prepared_.reset();
      return *draft_;
    }
    List& list() { return root().*Kind::list; }
    // Puts a whole new root in place, without copying the published one.
    void replace_root(Root root) {
      draft_ = std::make_shared<Root>(std::move(root));
      prepared_.reset();
    }
    const Root& view() const { return draft_ ? *draft_ : store_->published_->root(); }

   private:
    friend class Store;
    WriteGuard(Store& store, std::unique_lock<std::shared_mutex> lock)
        : store_(&store), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}

    Store* store_;
    std::unique_lock<std::shared_mutex> lock_;
    int exceptions_;
    // On the heap from the start, where it is published: the indexes made
    // for it beside its save may point into it.
    std::shared_ptr<Root> draft_;
    // For the draft as it stood at its last save.
    mutable std::optional<PreparedIndexes> prepared_;
  };

  explicit Store(const StoreServices& services) : services_(services) {}
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // The file's path; creates the data folder (a failure is ignored).
  std::filesystem::path path() const { return data_file_path(services_.data_dir, Kind::file_name); }

  // Loads the file on first use; later calls return at once.
  void ensure_loaded() { (void)first_load(); }

  bool broken() const { return broken_; }

  // Where the file that could not be read was kept: its new path beside the
  // data file, or the data file's own path while it could not be moved; none
  // when every load of this run could read it.
  std::optional<std::filesystem::path> unreadable_kept_as() const {
    std::lock_guard lock(kept_as_mutex_);
    return kept_as_;
  }

  // The start-up check: `prefix` + the lock's state when the store is broken.
  core::Status init(std::string_view prefix) {
    ensure_loaded();
    if (broken_) return core::Error(std::string(prefix) + std::string(kPoisonedLock));
    return {};
  }

  core::Result<WriteGuard> write_lock() {
    ensure_loaded();
    std::unique_lock lock(mutex_);
    if (broken_) return lock_error();
    return WriteGuard(*this, std::move(lock));
  }

  // The published content; a pointer copy.
  core::Result<std::shared_ptr<const Snapshot>> read() {
    ensure_loaded();
    if (broken_) return lock_error();
    std::lock_guard lock(publish_mutex_);
    return published_;
  }

  // A copy of every record in list order.
  core::Result<List> snapshot() {
    auto current = read();
    if (!current) return current.error();
    return (*current)->root().*Kind::list;
  }

  // A copy of the first record with exactly this id, or none.
  core::Result<std::optional<Record>> find(std::string_view id) {
    auto current = read();
    if (!current) return current.error();
    const Snapshot& snapshot = **current;
    const auto& index = snapshot.template index<IdIndex<Record>>(
        [](const Root& root) { return IdIndex<Record>(root.*Kind::list); });
    const auto position = index.find(id);
    if (!position) return std::optional<Record>();
    return std::optional<Record>((snapshot.root().*Kind::list)[*position]);
  }

  // Reads the file into a new root record: `empty_root()` when there is no
  // file, else the read or parse error. Older records are converted in the
  // copy returned; the file is not written.
  core::Result<Root> load() const {
    auto loaded = load_converting();
    if (!loaded) return loaded.error();
    return std::move(loaded->root);
  }

  // Writes the root behind the caller's guard to the file and records the
  // pending change; the I/O or writer error otherwise. When the guard holds a
  // changed root, its indexes are made on this thread meanwhile, while
  // another thread writes the file: the save then takes about as long as the
  // write alone.
  core::Status save(const WriteGuard& guard) {
    if (!guard.draft_ || preparers_.empty()) return write_file(guard);
    core::Status saved;
    {
      std::jthread writer;
      try {
        writer = std::jthread([&] { saved = write_file(guard); });
      } catch (const std::system_error&) {
        return write_file(guard);
      }
      guard.prepared_ = prepare_all(*guard.draft_);
    }
    return saved;
  }

  // Replaces the content by the file's. "Failed to reload data: " and the
  // reader's error when the file cannot be read (it is then moved aside and the
  // content stays; on a store not used before, that content is empty); the
  // lock error when broken.
  core::Status reload() {
    if (core::Status first = first_load(); !first) {
      return first.error().prefixed("Failed to reload data: ");
    }
    auto guard = write_lock();
    if (!guard) return guard.error();
    auto loaded = load_converting();
    if (!loaded) {
      (void)move_file_aside(loaded.error().text());
      return loaded.error().prefixed("Failed to reload data: ");
    }
    if (loaded->converted) write_back(loaded->root);
    guard->replace_root(std::move(loaded->root));
    return {};
  }

  // The calling order of a change: write lock, `change(root)`, save. Fails
  // with the lock error (nothing changed) or "Save error: " and the save's text
  // (the change stays in memory).
  template <class Change>
  core::Status change(Change&& change) {
    auto guard = write_lock();
    if (!guard) return guard.error();
    std::forward<Change>(change)(guard->root());
    if (core::Status saved = save(*guard); !saved) return saved.error().prefixed("Save error: ");
    return {};
  }

  // Removes every record with exactly this id, saves and records a tombstone.
  // False (nothing saved, no tombstone) when no record has the id. The
  // tombstone is recorded once the records have left the store, also when the
  // save fails, so that the next sync does not bring them back; its own
  // failure is ignored.
  core::Result<bool> delete_one(std::string_view id) {
    auto guard = write_lock();
    if (!guard) return guard.error();
    if (std::erase_if(guard->list(), [&](const Record& r) { return r.id == id; }) == 0) {
      return false;
    }
    core::Status saved = save(*guard);
    (void)sync::record_tombstone(services_.data_dir, id, sync::file_type_name(Kind::file_type),
                                 services_.clock);
    if (!saved) return saved.error().prefixed("Save error: ");
    return true;
  }

  // Raises the use count of the first record with the id by one (saturating);
  // nothing is saved when no record has it. With a background executor
  // (StoreServices::background) the raise is kept aside and made a second
  // later, with every raise that came meanwhile, by one change and save; the
  // lock error when broken. Without one, at once: the lock error or
  // "Save error: ".
  core::Status bump_use_count(std::string_view id) {
    ensure_loaded();
    if (broken_) return lock_error();
    bool first = false;
    {
      std::lock_guard lock(raises_mutex_);
      raises_.emplace_back(id);
      first = !save_due_;
      save_due_ = true;
    }
    if (services_.background == nullptr) return save_use_counts();
    if (first) {
      services_.background->spawn([this] {
        services_.clock.sleep(kUseCountDelay);
        (void)save_use_counts();
      });
    }
    return {};
  }

  // Makes the raises kept aside and saves once, when any record had its id:
  // the lock error or "Save error: ". The second form under a guard the caller
  // holds (the end of the program, which holds every store).
  core::Status save_use_counts() {
    auto guard = write_lock();
    if (!guard) return guard.error();
    return save_use_counts(*guard);
  }
  core::Status save_use_counts(WriteGuard& guard) {
    std::vector<std::string> raises;
    {
      std::lock_guard lock(raises_mutex_);
      raises.swap(raises_);
      save_due_ = false;
    }
    bool raised = false;
    for (const std::string& id : raises) {
      const List& records = guard.view().*Kind::list;
      const auto found =
          std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
      if (found == records.end()) continue;
      Record& record = guard.list()[static_cast<std::size_t>(found - records.begin())];
      record.use_count = raised_use_count(record.use_count);
      raised = true;
    }
    if (!raised) return {};
    if (core::Status saved = save(guard); !saved) return saved.error().prefixed("Save error: ");
    return {};
  }

  // Every snapshot published from now on carries an index of type Index, made
  // before the snapshot is shared, on the publishing thread: `build(root)`, or
  // the replaced snapshot's own when `unchanged(next root, replaced root)`
  // says that the change left what the index holds as it was. An index that
  // is carried over must not point into the root it was built from. When the
  // store is loaded, its snapshot is published again with the index (the
  // store is not loaded for it). A later call for the same type replaces the
  // earlier one.
  template <class Index, class Build, class Unchanged>
  void prepare_index(Build build, Unchanged unchanged) {
    Preparer preparer{
        typeid(Index),
        [build = std::move(build), unchanged = std::move(unchanged)](
            const Root& next, const Snapshot* replaced) -> std::shared_ptr<const void> {
          if (replaced) {
            auto held = replaced->prepared_indexes().template get<Index>();
            if (held && unchanged(next, replaced->root())) return held;
          }
          return PreparedIndexes::build([&] { return std::make_shared<const Index>(build(next)); });
        }};
    std::unique_lock lock(mutex_);
    std::erase_if(preparers_, [&](const Preparer& p) { return p.type == preparer.type; });
    preparers_.push_back(std::move(preparer));
    if (!published_) return;
    PreparedIndexes prepared = published_->prepared_indexes();
    prepared.put(typeid(Index), preparers_.back().prepare(published_->root(), nullptr));
    swap_in(std::make_shared<const Snapshot>(published_->shared_root(), ++version_,
                                             std::move(prepared)));
  }

 private:
  struct Loaded {
    Root root;
    bool converted = false;
  };

  core::Result<Loaded> load_converting() const {
    const std::filesystem::path file = path();
    auto text = core::read_file_bytes_if_present(file);
    if (!text) return text.error();
    if (!*text) return Loaded{Kind::empty_root()};
    auto root = parse_root<Root>((*text)->view());
    if (!root) return root.error();
    Loaded loaded{std::move(*root)};
    if constexpr (requires(Root & r) { Kind::convert(r); }) {
      loaded.converted = Kind::convert(loaded.root);
    }
    return loaded;
  }

  // Writes converted records back, with the owner id as read; called with the
  // write lock held. A failure is left alone: the records reach the file with
  // the next save. No pending change is recorded for it.
  void write_back(const Root& root) {
    auto text = serialize_root(root);
    if (text) (void)core::write_file_atomic(path(), *text);
  }

  // The first use's load: the store starts from the file, or from
  // `empty_root()` with the unusable file moved aside. Returns the load's
  // error to the one call that ran it.
  core::Status first_load() {
    core::Status result;
    std::call_once(loaded_, [&] {
      std::unique_lock lock(mutex_);
      core::remove_stale_temp_files(path());
      auto loaded = load_converting();
      Root root;
      if (loaded) {
        if (loaded->converted) write_back(loaded->root);
        root = std::move(loaded->root);
      } else {
        result = loaded.error();
        root = Kind::empty_root();
        (void)move_file_aside(loaded.error().text());
      }
      publish(std::make_shared<const Root>(std::move(root)));
    });
    return result;
  }

  // Called with the write lock held: the root becomes the published snapshot,
  // with the indexes given, made for it, or else made now.
  void publish(std::shared_ptr<const Root> root, std::optional<PreparedIndexes> prepared = {}) {
    if (!prepared) prepared = prepare_all(*root);
    swap_in(std::make_shared<const Snapshot>(std::move(root), ++version_, std::move(*prepared)));
  }

  // Called with the write lock held: the registered indexes for `root`, made
  // or carried over from the published snapshot.
  PreparedIndexes prepare_all(const Root& root) const {
    PreparedIndexes prepared;
    for (const Preparer& preparer : preparers_) {
      prepared.put(preparer.type, preparer.prepare(root, published_.get()));
    }
    return prepared;
  }

  // The file write and the pending change of a save.
  core::Status write_file(const WriteGuard& guard) {
    const std::filesystem::path file = path();
    if (unreadable_in_place_) {
      if (core::Status moved = move_file_aside(); !moved) return moved;
    }
    const Root& root = guard.view();
    std::optional<std::string> owner;
    if (!root.owner_id) owner = services_.login.current_user_id();
    if (core::Status written = core::write_file_atomic_streamed(
            file, [&](core::FileOut& out) { return write_root(out, root, owner); },
            core::FolderSync::by_caller);
        !written) {
      return written;
    }
    services_.pending.record_pending_change(Kind::file_type, core::FolderSync::by_caller);
    core::sync_folder(file.parent_path());
    if (services_.pending.data_dir() != services_.data_dir) {
      core::sync_folder(services_.pending.data_dir());
    }
    return {};
  }

  // The previous snapshot is swapped out under the publish lock and let go
  // after it.
  void swap_in(std::shared_ptr<const Snapshot> next) {
    std::shared_ptr<const Snapshot> previous;
    {
      std::lock_guard lock(publish_mutex_);
      previous = std::exchange(published_, std::move(next));
    }
    retire(std::move(previous));
  }

  // Lets go of the retired snapshots that no reader holds any more, and keeps
  // the previous one while readers still do. A retired snapshot cannot be
  // taken again, so one held only here stays so; the writer always drops the
  // last reference, and the background executor, when there is one, frees
  // what it held, so that the change does not wait for that either, and then
  // hands the freed memory of a large one back to the system: the next copy's
  // blocks lie among the freed ones, and the allocator would keep them all.
  void retire(std::shared_ptr<const Snapshot> previous) {
    std::vector<std::shared_ptr<const Snapshot>> unheld;
    const auto still_held =
        std::partition(retired_.begin(), retired_.end(),
                       [](const auto& snapshot) { return snapshot.use_count() > 1; });
    std::move(still_held, retired_.end(), std::back_inserter(unheld));
    retired_.erase(still_held, retired_.end());
    if (previous && previous.use_count() > 1) {
      retired_.push_back(std::move(previous));
    } else if (previous) {
      unheld.push_back(std::move(previous));
    }
    if (!unheld.empty() && services_.background) {
      services_.background->spawn([unheld = std::move(unheld)]() mutable {
        const bool large = std::any_of(unheld.begin(), unheld.end(), [](const auto& snapshot) {
          return (snapshot->root().*Kind::list).size() >= kManyRecords;
        });
        unheld.clear();
        if (large) core::return_free_heap();
      });
    }
  }

  // Called with the write lock held (or during the first load); `reason` says
  // why the file did not read.
  core::Status move_file_aside(std::string_view reason = {}) {
    auto moved = core::move_aside_unreadable(path(), services_.clock, reason);
    unreadable_in_place_ = !moved.ok();
    if (!moved || *moved) {
      std::lock_guard lock(kept_as_mutex_);
      kept_as_ = moved ? **moved : path();
    }
    if (!moved) return moved.error().prefixed("Failed to move the unreadable file aside: ");
    return {};
  }

  const StoreServices& services_;
  std::once_flag loaded_;
  std::shared_mutex mutex_;
  std::atomic<bool> broken_{false};
  bool unreadable_in_place_ = false;
  mutable std::mutex kept_as_mutex_;
  std::optional<std::filesystem::path> kept_as_;
  std::uint64_t version_ = 0;
  std::mutex publish_mutex_;
  std::shared_ptr<const Snapshot> published_;
  // Replaced snapshots that readers still held; only the writer touches it.
  std::vector<std::shared_ptr<const Snapshot>> retired_;
  // From this many records on, a freed snapshot's memory is handed back.
  static constexpr std::size_t kManyRecords = 1000;

  // How each registered index is made for a root about to be published.
  struct Preparer {
    std::type_index type;
    std::function<std::shared_ptr<const void>(const Root& next, const Snapshot* replaced)> prepare;
  };
  std::vector<Preparer> preparers_;  // under the write lock

  // Use-count raises not made yet, and whether a save of them is due.
  static constexpr std::chrono::seconds kUseCountDelay{1};
  std::mutex raises_mutex_;
  std::vector<std::string> raises_;
  bool save_due_ = false;
};

}  // namespace quillet::storage
