// What every fuzz program offers and uses. A program defines the one entry
// point below, which takes each input; fuzz_main.cpp calls it, once per file
// in a corpus run or in AFL++'s loop. An input that breaks a property the
// program checks ends the process with a line that says which (abort, which
// the fuzzer records as a crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quillet::fuzz {

// Ends the process with "check failed: <what>" when `holds` is false.
void check(bool holds, std::string_view what);

// The input as text, and cut at its NUL bytes into pieces (a text with no NUL
// is one piece), for programs that read several texts from one input.
std::string_view as_text(const std::uint8_t* data, std::size_t size);
std::vector<std::string_view> pieces(std::string_view text, std::size_t at_most);

// An empty folder of this process's own under the temporary folder, made on
// the first call and removed when the process ends normally; `clear_scratch`
// empties it for the next input.
const std::filesystem::path& scratch_dir();
void clear_scratch();

// Writes the bytes to the file, replacing it.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quillet::fuzz
