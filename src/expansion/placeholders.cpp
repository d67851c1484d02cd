#include "expansion/placeholders.h"

#include <cstddef>
#include <optional>
#include <vector>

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

// Renders every "{{opening FORMAT}}" with `time` in one pass from the left.
// A placeholder whose FORMAT cannot be written stays as it stands and the
// search goes on inside it, so that an opening within that FORMAT may still
// start one; what a rendering writes is not searched again.
void render_custom(std::string& text, std::string_view opening, const core::LocalTime& time) {
  std::string out;
  std::size_t done = 0;
  std::vector<std::size_t> formats;
  for (std::size_t start = text.find(opening); start != std::string::npos;) {
    const std::size_t close = text.find(kClosing, start + opening.size());
    if (close == std::string::npos) break;
    // Every opening before `close` starts a FORMAT that ends there, and each
    // after the first lies inside the FORMATs before it; the leftmost that
    // can be written wins. A format's conversions are written one by one, and
    // an opening ends on a plain character, so a FORMAT can be written when
    // its text up to the next opening's FORMAT can and so can that next one:
    // each piece is tried once, from the right.
    formats.clear();
    for (std::size_t at = start; at < close; at = text.find(opening, at + 1)) {
      formats.push_back(at + opening.size());
    }
    std::optional<std::size_t> winner;
    std::size_t piece_end = close;
    for (std::size_t i = formats.size(); i-- > 0;) {
      if (!core::format_time(std::string_view(text).substr(formats[i], piece_end - formats[i]),
                             time)) {
        break;
      }
      winner = formats[i];
      piece_end = formats[i];
    }
    if (winner) {
      if (std::optional<std::string> rendered =
              core::format_time(std::string_view(text).substr(*winner, close - *winner), time)) {
        out.append(text, done, *winner - opening.size() - done);
        out += *rendered;
        done = close + kClosing.size();
      }
    }
    start = text.find(opening, close + kClosing.size());
  }
  if (done == 0) return;
  out.append(text, done);
  text = std::move(out);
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
