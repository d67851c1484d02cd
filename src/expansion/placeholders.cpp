#include "expansion/placeholders.h"

#include <cstddef>
#include <optional>

#include "core/time_format.h"

namespace quillet::expansion {

namespace {

constexpr std::string_view kClosing = "}}";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out += to;
    done = at + from.size();
  }
  if (done == 0) return;
  out.append(text, done);
  text = std::move(out);
}

// Renders every "{{opening FORMAT}}" with `time`, the first one in the text
// each pass (all of its copies at once), until no placeholder is left that
// is closed and can be written.
void render_custom(std::string& text, std::string_view opening, const core::LocalTime& time) {
  // A pass renders one distinct placeholder and takes its "}}" away; a text
  // holds fewer of them than it has bytes, so only a text whose renderings
  // build new placeholders could reach this bound.
  const std::size_t max_passes = text.size();
  std::size_t passes = 0;
  std::size_t from = 0;
  while (passes < max_passes) {
    const std::size_t start = text.find(opening, from);
    if (start == std::string::npos) return;
    const std::size_t format_start = start + opening.size();
    const std::size_t close = text.find(kClosing, format_start);
    if (close == std::string::npos) return;
    const std::optional<std::string> rendered =
        core::format_time(std::string_view(text).substr(format_start, close - format_start), time);
    if (!rendered) {
      // Left as it stands; the search goes on after it.
      from = start + 1;
      continue;
    }
    const std::string placeholder = text.substr(start, close + kClosing.size() - start);
    replace_all(text, placeholder, *rendered);
    from = 0;
    ++passes;
  }
}

std::string written(std::string_view format, const core::LocalTime& time) {
  return core::format_time(format, time).value_or(std::string());
}

}  // namespace

std::string render_placeholders(std::string_view content, core::Clock& clock) {
  std::string text(content);
  const core::LocalTime date = clock.local_now();
  replace_all(text, "{{date}}", written("%Y-%m-%d", date));
  render_custom(text, "{{date:", date);
  const core::LocalTime time = clock.local_now();
  replace_all(text, "{{time}}", written("%H:%M:%S", time));
  render_custom(text, "{{time:", time);
  replace_all(text, "{{clipboard}}", "");
  return text;
}

}  // namespace quillet::expansion
