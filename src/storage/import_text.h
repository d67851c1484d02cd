// The text of an import file as the import readers take it.
//
// A UTF-8 byte-order mark at the start of any import file is dropped. A CSV
// file that starts with a UTF-16 byte-order mark (little- or big-endian, as
// spreadsheets write their "Unicode text" exports) is decoded to UTF-8 first,
// an unpaired surrogate becoming U+FFFD. A CSV file that still holds a NUL
// byte then is not text (a binary file, or UTF-16 without the mark) and is
// refused rather than read as records. The data files never come here: to
// their reader a byte-order mark is an error.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace quillet::storage {

std::string_view without_byte_order_mark(std::string_view text);

// The CSV file's bytes as UTF-8 text, or why they are not a text file.
core::Result<std::string> csv_file_text(std::string bytes);

}  // namespace quillet::storage
