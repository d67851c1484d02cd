// The snippet list as the main window's list screen reads it, so that the
// page holds the contents of the rows it shows only, however many snippets
// the store holds:
// - get_snippet_list: every snippet in store order with what the list shows
//   and searches of it, and no content: `id`, `name`, `abbreviation`,
//   `title` (when it has one), else `preview` (the line its row shows: the
//   content's text, a rich one's without markup, white space runs as one
//   blank, its first 100 characters and "..." when there are more), and
//   `tags`, `disabled`, `isRichText` only where they are not the default (no
//   tags, false): most rows carry none of them, and the page holds every row;
// - get_snippets_by_ids {ids}: the whole snippets of these ids, in the order
//   asked (the first of an id; an id no snippet has is left out), for the
//   rows in view, the editor and the records an undo keeps;
// - get_snippet_list_version: a text that changes with every change of the
//   snippet store, so that a list asked for after it answered is at least as
//   new as that version; the list screen asks for the list again only when
//   the version moved since its list was asked for.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/html_to_plain_text.h"
#include "commands/command_args.h"
#include "commands/command_families.h"
#include "core/ids.h"
#include "core/json_codec.h"
#include "core/json_text_writer.h"
#include "core/json_write.h"
#include "core/record.h"
#include "storage/storage.h"

namespace quillet::commands {
namespace {

using Texts = std::vector<std::string>;

constexpr std::size_t kPreviewCharacters = 100;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The line a row shows of a snippet without a title: a rich content's text,
// a plain one read where it lies.
std::string content_preview(const storage::Snippet& s) {
  const std::string rich = s.is_rich_text ? clipboard::html_to_plain_text(s.content) : "";
  const std::string_view text = s.is_rich_text ? std::string_view(rich) : s.content;
  std::string line;
  line.reserve(std::min(text.size(), kPreviewCharacters + 3));
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_blank(c)) {
      if (i > 0 && is_blank(text[i - 1])) continue;
    }
    // A byte that starts a character (not a UTF-8 continuation byte).
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++characters > kPreviewCharacters) {
      line += "...";
      return line;
    }
    line += is_blank(c) ? ' ' : c;
  }
  return line;
}

void write_list_item(core::json::TextWriter<std::string>& w, const storage::Snippet& s) {
  w.begin_object();
  w.key("id");
  w.string(s.id);
  w.key("name");
  w.string(s.name);
  w.key("abbreviation");
  w.string(s.abbreviation);
  if (s.title) {
    w.key("title");
    w.string(*s.title);
  } else {
    w.key("preview");
    w.string(content_preview(s));
  }
  if (!s.tags.empty()) {
    w.key("tags");
    w.begin_array();
    for (const std::string& tag : s.tags) w.string(tag);
    w.end_array();
  }
  if (s.disabled) {
    w.key("disabled");
    w.boolean(true);
  }
  if (s.is_rich_text) {
    w.key("isRichText");
    w.boolean(true);
  }
  w.end_object();
}

// Marks this run's versions, so that a version of an earlier run of the
// program, whose store counted from the start again, never matches.
const std::string& run_mark(core::Random& random) {
  static const std::string mark = core::new_uuid_v4(random);
  return mark;
}

// About the size of the list's text, so that it is written into room made
// once (a list of 100,000 snippets is megabytes long).
std::size_t list_size(const std::vector<storage::Snippet>& snippets) {
  constexpr std::size_t kKeysAndMarks = 64;
  std::size_t size = 2;
  for (const storage::Snippet& s : snippets) {
    size += kKeysAndMarks + s.id.size() + s.name.size() + s.abbreviation.size() +
            (s.title ? s.title->size() : std::min(s.content.size(), kPreviewCharacters + 3));
    if (!s.tags.empty()) size += 10;
    for (const std::string& tag : s.tags) size += tag.size() + 3;
  }
  return size;
}

core::Result<std::string> finished(std::string text, const core::json::TextWriter<std::string>& w) {
  if (w.failed()) return core::Error(std::string(core::kInvalidUtf8WriterError));
  return text;
}

}  // namespace

void add_snippet_list_commands(Dispatcher& dispatcher) {
  dispatcher.add("get_snippet_list",
                 [](CommandContext& context, const CommandInput&) -> core::Result<std::string> {
                   auto current = context.storage.read_lock_snippets();
                   if (!current) return current.error();
                   const std::vector<storage::Snippet>& snippets = (*current)->root().snippets;
                   std::string text;
                   text.reserve(list_size(snippets));
                   core::json::TextWriter<std::string> w(text, /*indented=*/false);
                   w.begin_array();
                   for (const storage::Snippet& s : snippets) {
                     write_list_item(w, s);
                   }
                   w.end_array();
                   return finished(std::move(text), w);
                 });

  dispatcher.add("get_snippet_list_version",
                 [](CommandContext& context, const CommandInput&) -> core::Result<std::string> {
                   auto current = context.storage.read_lock_snippets();
                   if (!current) return current.error();
                   std::string text;
                   core::json::TextWriter<std::string> w(text, /*indented=*/false);
                   w.string(run_mark(context.random) + "-" + std::to_string((*current)->version()));
                   return finished(std::move(text), w);
                 });

  dispatcher.add(
      "get_snippets_by_ids",
      [](CommandContext& context, const CommandInput& input) -> core::Result<std::string> {
        core::Result<Texts> ids = detail::read(input, Arg<Texts>{"ids"});
        if (!ids) return ids.error();
        std::string text;
        core::json::TextWriter<std::string> w(text, /*indented=*/false);
        w.begin_array();
        for (const std::string& id : *ids) {
          auto found = context.storage.find_snippet(id);
          if (!found) return found.error();
          if (*found) core::write_text(w, **found);
        }
        w.end_array();
        return finished(std::move(text), w);
      });
}

}  // namespace quillet::commands
