/*
 * Ends the process on a broken check, cuts an input into texts and keeps a scratch folder per
 * process. The views from as_text and pieces point into the input's own bytes and last no longer
 * than it does. The first call of scratch_dir or clear_scratch makes the folder.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz_target.h"

namespace quillet::fuzz {

void check(bool holds, std::string_view what) {
  if (holds) return;
  std::fprintf(stderr, "check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

std::vector<std::string_view> pieces(std::string_view text, std::size_t at_most) {
  std::vector<std::string_view> out;
  // The last piece takes the rest, NULs included: with at_most 2, "a\0b\0c" gives "a" and "b\0c".
  // An empty text still gives one empty piece.
  while (out.size() + 1 < at_most) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) break;
    out.push_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  out.push_back(text);
  return out;
}

const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("quillet-fuzz-" + std::to_string(getpid()));
    // An aborted process with the same id may have left its files here.
    std::filesystem::remove_all(made);
    std::filesystem::create_directories(made);
    std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
    return made;
  }();
  return dir;
}

void clear_scratch() {
  for (const auto& entry : std::filesystem::directory_iterator(scratch_dir())) {
    std::filesystem::remove_all(entry.path());
  }
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(out.good(), "an input file cannot be written");
}

}  // namespace quillet::fuzz
