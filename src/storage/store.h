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
//   from then on every operation fails with the lock error. A guard that was
//   used to change the root publishes a new snapshot when it is released.
// - Readers (read, snapshot, find) work on the published snapshot: they never
//   wait for a writer's file write. snapshot and find hand out copies that the
//   caller owns; find goes through the snapshot's id index. A snapshot that is
//   replaced is freed by the writer, outside the lock that readers take, and
//   one that readers still hold is kept until they let it go and freed by a
//   later publication: a reader never pays for a snapshot's destruction.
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
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/result.h"
#include "storage/data_dir.h"
#include "storage/id_index.h"
#include "storage/root_file.h"
#include "storage/store_error.h"
#include "storage/store_services.h"
#include "storage/store_snapshot.h"
#include "bookkeeping/file_type.h"
#include "bookkeeping/tombstones.h"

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
          touched_(other.touched_) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
      if (store_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) {
        store_->broken_ = true;
      } else if (touched_) {
        store_->publish(store_->root_);
      }
    }

    // The root to change; the store publishes it when the guard is released.
    Root& root() {
      touched_ = true;
      return store_->root_;
    }
    List& list() { return root().*Kind::list; }
    const Root& view() const { return store_->root_; }

   private:
    friend class Store;
    WriteGuard(Store& store, std::unique_lock<std::shared_mutex> lock)
        : store_(&store), lock_(std::move(lock)), exceptions_(std::uncaught_exceptions()) {}

    Store* store_;
    std::unique_lock<std::shared_mutex> lock_;
    int exceptions_;
    bool touched_ = false;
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
  // pending change; the I/O or writer error otherwise.
  core::Status save(const WriteGuard& guard) {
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
      (void)move_file_aside();
      return loaded.error().prefixed("Failed to reload data: ");
    }
    if (loaded->converted) write_back(loaded->root);
    guard->root() = std::move(loaded->root);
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

  // Raises the use count of the first record with the id by one (saturating)
  // and saves; no save when no record has it. Lock error or "Save error: ".
  core::Status bump_use_count(std::string_view id) {
    auto guard = write_lock();
    if (!guard) return guard.error();
    const List& records = guard->view().*Kind::list;
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
    if (found == records.end()) return {};
    Record& record = guard->list()[static_cast<std::size_t>(found - records.begin())];
    record.use_count = raised_use_count(record.use_count);
    if (core::Status saved = save(*guard); !saved) return saved.error().prefixed("Save error: ");
    return {};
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
      if (loaded) {
        if (loaded->converted) write_back(loaded->root);
        root_ = std::move(loaded->root);
      } else {
        result = loaded.error();
        root_ = Kind::empty_root();
        (void)move_file_aside();
      }
      publish(root_);
    });
    return result;
  }

  // Called with the write lock held. The previous snapshot is swapped out
  // under the publish lock and let go after it.
  void publish(const Root& root) {
    auto next = std::make_shared<const Snapshot>(root, ++version_);
    std::shared_ptr<const Snapshot> previous;
    {
      std::lock_guard lock(publish_mutex_);
      previous = std::exchange(published_, std::move(next));
    }
    retire(std::move(previous));
  }

  // Frees the retired snapshots that no reader holds any more, and keeps the
  // previous one while readers still do. A retired snapshot cannot be taken
  // again, so one held only here stays so; the writer always drops the last
  // reference.
  void retire(std::shared_ptr<const Snapshot> previous) {
    std::erase_if(retired_, [](const auto& snapshot) { return snapshot.use_count() == 1; });
    if (previous && previous.use_count() > 1) retired_.push_back(std::move(previous));
  }

  // Called with the write lock held (or during the first load).
  core::Status move_file_aside() {
    auto moved = core::move_aside_unreadable(path(), services_.clock);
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
  Root root_{};
  bool unreadable_in_place_ = false;
  mutable std::mutex kept_as_mutex_;
  std::optional<std::filesystem::path> kept_as_;
  std::uint64_t version_ = 0;
  std::mutex publish_mutex_;
  std::shared_ptr<const Snapshot> published_;
  // Replaced snapshots that readers still held; only the writer touches it.
  std::vector<std::shared_ptr<const Snapshot>> retired_;
};

}  // namespace quillet::storage
