// Where the line with the address of the pages served for a browser goes.
// The address carries the run's token, and whoever reads it drives the
// program. So the line goes to the given output only when that is a terminal,
// a pipe, or a socket of this user's, read by the user or by the program that
// started Quillet. Into a file or the journal it would stay where others of
// the machine may read it.
// Then it goes into a file of this user's alone in the instance folder,
// "quillet-<display>.address", and the log names that file.
#pragma once

#include <filesystem>
#include <string_view>

namespace quillet::app {

// `folder` is the instance folder, or empty when there is none.
void give_page_address_line(std::string_view line, int output_fd,
                            const std::filesystem::path& folder, std::string_view display_key);

}  // namespace quillet::app
