// The merge of a local and a cloud copy of a data file during a sync. The
// first byte picks the file type; then up to three texts, cut at NUL bytes:
// the local copy, the cloud copy, and tombstoned ids, one a line. A merged
// copy merged with itself gives the same text, tombstones applied twice
// change nothing more, and no tombstoned id is left in a merge.
#include "sync/record_merge.h"

#include "bookkeeping/file_type.h"
#include "fuzz_target.h"

namespace {

using namespace quillet;

// Each id deleted at a time after any the fuzzer writes, so that it removes
// every record of its id.
sync::TombstoneTimes lines(std::string_view text) {
  sync::TombstoneTimes ids;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    ids.emplace(text.substr(0, end), "\xff");
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const sync::FileType type = sync::sync_file_types()[data[0] % sync::sync_file_types().size()];
  const std::vector<std::string_view> texts = fuzz::pieces(fuzz::as_text(data + 1, size - 1), 3);
  const std::string_view local = texts[0];
  const std::string_view cloud = texts.size() > 1 ? texts[1] : texts[0];
  const sync::TombstoneTimes ids = texts.size() > 2 ? lines(texts[2]) : sync::TombstoneTimes{};

  (void)sync::newest_updated_at(type, local);
  if (const auto applied = sync::apply_tombstones(type, local, ids); applied.ok()) {
    const auto twice = sync::apply_tombstones(type, *applied, ids);
    fuzz::check(twice.ok() && *twice == *applied, "tombstones applied twice change more");
  }
  const auto merged = sync::merge_records(type, local, cloud, ids, {});
  if (!merged) return 0;
  const auto again = sync::merge_records(type, merged->data, merged->data, {}, {});
  fuzz::check(again.ok() && again->data == merged->data, "a merged copy merges with itself anew");
  if (type != sync::FileType::Vault && type != sync::FileType::VaultConfig) {
    const auto cleaned = sync::apply_tombstones(type, merged->data, ids);
    fuzz::check(cleaned.ok() && *cleaned == merged->data, "a merge keeps a tombstoned id");
  }
  return 0;
}
