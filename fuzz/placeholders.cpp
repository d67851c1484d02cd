// Placeholders of a snippet's content. Inputs up to 4 KiB are also rendered
// by a plain reference that tries every opening on its own, left to right,
// and both must agree; the corpus holds a content of 20,000 distinct
// placeholders, which the renderer must take in one pass.
#include "expansion/placeholders.h"

#include <chrono>
#include <optional>

#include "core/clock.h"
#include "core/time_format.h"
#include "fuzz_target.h"

namespace {

using namespace quillet;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out += to;
    done = at + from.size();
  }
  out.append(text, done);
  text = std::move(out);
}

void reference_custom(std::string& text, std::string_view opening, const core::LocalTime& time) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.compare(at, opening.size(), opening) == 0) {
      const std::size_t close = text.find("}}", at + opening.size());
      if (close != std::string::npos) {
        const std::size_t start = at + opening.size();
        if (auto rendered =
                core::format_time(std::string_view(text).substr(start, close - start), time)) {
          out += *rendered;
          at = close + 2;
          continue;
        }
      }
    }
    out += text[at++];
  }
  text = std::move(out);
}

std::string reference(std::string_view content, core::Clock& clock) {
  std::string text(content);
  const core::LocalTime date = clock.local_now();
  replace_all(text, "{{date}}", core::format_time("%Y-%m-%d", date).value());
  reference_custom(text, "{{date:", date);
  const core::LocalTime time = clock.local_now();
  replace_all(text, "{{time}}", core::format_time("%H:%M:%S", time).value());
  reference_custom(text, "{{time:", time);
  replace_all(text, "{{clipboard}}", "");
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace std::chrono;
  core::VirtualClock clock(sys_days(2024y / 3 / 9) + 14h + 5min + 3s + 250ms);
  const std::string_view content = fuzz::as_text(data, size);
  const std::string rendered = expansion::render_placeholders(content, clock);
  if (size <= 4096) {
    fuzz::check(rendered == reference(content, clock), "placeholders render unlike the reference");
  }
  return 0;
}
