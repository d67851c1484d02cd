// One instance of a record's codec (core/json_codec.h) for the whole program.
//
// The code that reads and writes a record, and every record it holds, is
// large; made in every source file that reads or writes the record, it would
// be made, and compiled, again and again. A record's header declares its codec
// made elsewhere, and the record's own source file makes it, both at file
// scope outside any namespace:
//
//   QUILLET_EXTERN_RECORD_CODEC(quillet::storage::Snippet);    // snippet.h
//   QUILLET_RECORD_CODEC_INSTANCE(quillet::storage::Snippet);  // snippet.cpp
//
// The instance holds the document reader and writer, the reader straight from
// the text, and the text writers to a std::string and to a file (core::FileOut);
// the source file that makes it includes core/file_out.h.
#pragma once

#include <string>

#include "core/json_codec.h"
#include "core/json_text_writer.h"

namespace quillet::core {
class FileOut;
}

#define QUILLET_RECORD_CODEC_(how, T)                             \
  how template struct ::quillet::core::Codec<T>;                  \
  how template void ::quillet::core::Codec<T>::write_text(        \
      ::quillet::core::json::TextWriter<std::string>&, const T&); \
  how template void ::quillet::core::Codec<T>::write_text(        \
      ::quillet::core::json::TextWriter<::quillet::core::FileOut>&, const T&)

#define QUILLET_EXTERN_RECORD_CODEC(T) QUILLET_RECORD_CODEC_(extern, T)
#define QUILLET_RECORD_CODEC_INSTANCE(T) QUILLET_RECORD_CODEC_(, T)
