/*
 * Gives an X selection the open, empty, set, close order of a desktop clipboard. A writer calls
 * open(), empty(), set_data() for each format and close(); blocks gather in `staged` and reach the
 * selection server together at close(). Reads are answered from this object's own blocks while
 * they are current, otherwise through the reader, which asks the owning client. One mutex guards
 * the clipboard state and a second the reader; where both are held, the state mutex is taken
 * first.
 */
#include "platform/x11/x11_clipboard.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/x11/clipboard_hand_over.h"
#include "platform/x11/clipboard_targets.h"
#include "platform/x11/selection_reader.h"
#include "platform/x11/selection_server.h"
#include "platform/x11/x11_connection.h"

namespace quillet::platform::x11 {
namespace {

constexpr ClipboardFormat first_registered_format = 0xC000;

SystemError not_open() {
  return SystemError{error_clipboard_not_open, "Thread does not have a clipboard open."};
}

// Code 0 tells a format that is merely absent from a call that failed, such as one without the
// clipboard open.
SystemError not_there() {
  return SystemError{0, "The format is not on the clipboard."};
}

std::string lower(std::string_view name) {
  std::string out;
  for (char c : name) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A password may be among them: their memory is zeroed when it is freed.
using Blocks = std::map<ClipboardFormat, crypto::SecretBytes>;

}  // namespace

// The server is set before the clipboard object exists and is not replaced, so it is used without
// the mutex. Everything from `opened_by` to `names` is touched under `mutex`, and `reader` under
// `reader_mutex` once the object is built.
struct X11Clipboard::Impl {
  std::string display_name;
  std::unique_ptr<SelectionServer> server;
  std::chrono::milliseconds read_limit{};

  std::mutex mutex;
  std::optional<std::thread::id> opened_by;
  bool emptied = false;
  Blocks staged;     // set since empty(), placed at close()
  Blocks published;  // what the selection holds while this object owns it
  // Keyed by the name in lower case; `names` leads back from the number to the spelling registered
  // first.
  std::map<std::string, ClipboardFormat> registered;
  std::map<ClipboardFormat, std::string> names;

  std::mutex reader_mutex;
  std::unique_ptr<SelectionReader> reader;

  bool opened_by_caller() const { return opened_by && *opened_by == std::this_thread::get_id(); }

  std::optional<MappedFormat> mapped(ClipboardFormat format) const {
    const auto name = names.find(format);
    return mapped_format(format, name == names.end() ? std::string_view() : name->second);
  }

  // The blocks to answer from without asking the server: the ones being set, or
  // the ones this object placed while it still owns the selection.
  const Blocks* own_blocks() {
    // Call with `mutex` held, and use the result only while it is held. Only the thread that
    // called empty() sees the unfinished blocks; other threads still get what was published or
    // what another client owns.
    if (emptied && opened_by_caller()) return &staged;
    // Released on return, so callers can lock the reader themselves afterwards; the mutex is not
    // recursive.
    std::lock_guard lock(reader_mutex);
    return reader->owner() == server->window() ? &published : nullptr;
  }
};

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Clipboard::~X11Clipboard() = default;

SysResult<std::unique_ptr<X11Clipboard>> X11Clipboard::open_display(
    const std::string& display_name, std::chrono::milliseconds read_limit,
    SelectionListener listener) {
  auto impl = std::make_unique<Impl>();
  impl->display_name = display_name;
  impl->read_limit = read_limit;
  SysResult<std::unique_ptr<SelectionServer>> server =
      SelectionServer::start(display_name, std::move(listener));
  if (!server) return server.error();
  impl->server = std::move(server).value();
  SysResult<std::unique_ptr<SelectionReader>> reader = SelectionReader::open(display_name);
  if (!reader) return reader.error();
  impl->reader = std::move(reader).value();
  return std::unique_ptr<X11Clipboard>(new X11Clipboard(std::move(impl)));
}

// Opening again on the same thread succeeds but does not nest: a single close() ends it, and
// blocks staged before the second open() stay.
SysStatus X11Clipboard::open() {
  std::lock_guard lock(impl_->mutex);
  if (impl_->opened_by && !impl_->opened_by_caller()) {
    return SystemError{error_access_denied, "Access is denied."};
  }
  impl_->opened_by = std::this_thread::get_id();
  return {};
}

SysStatus X11Clipboard::close() {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  if (!s.opened_by_caller()) return not_open();
  s.opened_by.reset();
  // Without empty() there is nothing to place, and the selection stays with its present owner.
  if (!s.emptied) return {};
  s.emptied = false;
  std::vector<std::pair<MappedFormat, crypto::ByteView>> blocks;
  for (const auto& [format, bytes] : s.staged) {
    // A format with no mapping is left out of the offers but stays in `published`, so this object
    // can still read it back while other clients cannot.
    if (const std::optional<MappedFormat> mapped = s.mapped(format))
      blocks.emplace_back(*mapped, bytes.bytes());
  }
  // Made before the move below, while the views in `blocks` still refer to the bytes in `staged`.
  std::vector<TargetOffer> offers = offers_for(blocks);
  s.published = std::move(s.staged);
  // A moved-from map is valid but its content is unspecified; clearing makes it certainly empty.
  s.staged.clear();
  if (!s.server->publish(std::move(offers))) {
    return SystemError{error_access_denied, "The clipboard selection could not be taken"};
  }
  return {};
}

// Only the staging area changes here; other clients keep seeing the old selection until close().
SysStatus X11Clipboard::empty() {
  std::lock_guard lock(impl_->mutex);
  if (!impl_->opened_by_caller()) return not_open();
  impl_->staged.clear();
  impl_->emptied = true;
  return {};
}

// Unlike get_data(), this does not need the clipboard open. For another owner it compares target
// names only, so a later read can still fail.
SysStatus X11Clipboard::is_format_available(ClipboardFormat format) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  if (const Blocks* own = s.own_blocks()) {
    if (own->contains(format)) return {};
    return not_there();
  }
  const std::optional<MappedFormat> mapped = s.mapped(format);
  if (!mapped) return not_there();
  std::vector<std::string> offered;
  {
    std::lock_guard reader_lock(s.reader_mutex);
    offered = s.reader->targets(s.read_limit);
  }
  for (std::string_view target : targets_to_read(*mapped)) {
    if (std::find(offered.begin(), offered.end(), target) != offered.end()) return {};
  }
  return not_there();
}

SysResult<std::vector<std::uint8_t>> X11Clipboard::get_data(ClipboardFormat format) {
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  if (!s.opened_by_caller()) return not_open();
  if (const Blocks* own = s.own_blocks()) {
    const auto found = own->find(format);
    if (found == own->end()) return not_there();
    const crypto::ByteView block = found->second.bytes();
    return std::vector<std::uint8_t>(block.begin(), block.end());
  }
  const std::optional<MappedFormat> mapped = s.mapped(format);
  if (!mapped) return not_there();
  std::lock_guard reader_lock(s.reader_mutex);
  for (std::string_view target : targets_to_read(*mapped)) {
    SysResult<SelectionAnswer> answer = s.reader->convert(target, s.read_limit);
    if (!answer) {
      // A timeout ends the read at once, so an owner that is stuck is not waited for again with
      // each further target. Other errors, and answers that cannot be turned into a block, move on
      // to the next target.
      if (answer.error().code == error_timeout) return answer.error();
      continue;
    }
    if (std::optional<std::vector<std::uint8_t>> block =
            block_from_answer(*mapped, answer.value().type, answer.value().bytes)) {
      return std::move(*block);
    }
  }
  return not_there();
}

ClipboardWrite X11Clipboard::set_data(ClipboardFormat format, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(impl_->mutex);
  // Format 0 is what register_format() returns for an empty name, so a failed registration is
  // refused here too.
  if (!impl_->opened_by_caller() || !impl_->emptied || format == 0) return ClipboardWrite::refused;
  // Setting a format twice keeps the later bytes.
  impl_->staged[format] = crypto::SecretBytes(bytes);
  return ClipboardWrite::done;
}

ClipboardFormat X11Clipboard::register_format(std::string_view name) {
  if (name.empty()) return 0;
  std::lock_guard lock(impl_->mutex);
  Impl& s = *impl_;
  // The number comes from the count before insertion, and entries are not removed, so numbers do
  // not repeat. "Note" gets 0xC000, "NOTE" then finds the same entry, and the next new name gets
  // 0xC001.
  const auto [entry, added] =
      s.registered.emplace(lower(name), first_registered_format + s.registered.size());
  if (added) s.names.emplace(entry->second, std::string(name));
  return entry->second;
}

std::uint32_t X11Clipboard::sequence_number() {
  return impl_->server->sequence();
}

// Takes no lock of this object, so other threads can go on using the clipboard during the wait.
bool X11Clipboard::wait_until_taken(std::chrono::milliseconds limit) {
  return impl_->server->wait_served(limit);
}

bool X11Clipboard::hand_over(std::chrono::milliseconds limit) {
  return hand_over_clipboard(impl_->display_name, impl_->server->window(), limit);
}

}  // namespace quillet::platform::x11
