// The per-user data folder and the paths of the files in it.
//
// On Linux the folder is $XDG_DATA_HOME/quillet, or ~/.local/share/quillet
// when XDG_DATA_HOME is unset or not absolute; on Windows it is quillet in the
// roaming application-data folder (%APPDATA%). When neither can be had the
// folder is "quillet" below the current directory. data_dir only computes the
// path; data_file_path also creates the folder (ignoring a failure), open to
// its owner only (core::create_private_folders).
#pragma once

#include <filesystem>
#include <string_view>

namespace quillet::storage {

std::filesystem::path data_dir();

// The rule above for given environment values (null when unset).
std::filesystem::path data_dir_from(const char* xdg_data_home, const char* home,
                                    const char* appdata);

// `dir` joined with `file_name`, after creating `dir` with its missing
// parents; a failure to create it is ignored (loads then find no file and
// saves report the I/O error).
std::filesystem::path data_file_path(const std::filesystem::path& dir, std::string_view file_name);

}  // namespace quillet::storage
