/*
 * Turns a request path into a decompressed body with its content type, and builds the headers sent
 * beside it. serve_file finds the packed entry and unpacks it anew on each call; served_headers
 * depends only on the extra connect source, not on the file.
 */
#include "shell/pages/served_files.h"

#include <brotli/decode.h>

#include <array>

#include "shell/pages/packed_pages.h"

namespace quillet::shell::pages {
namespace {

struct TypeByExtension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array<TypeByExtension, 9> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".svg", "image/svg+xml"},
    {".json", "application/json"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
}};

}  // namespace

// The match is on the exact ending, case included: "/a.json" does not end in ".js" and reaches its
// own entry, while "/a.JS" gets the fallback.
std::string_view content_type_for(std::string_view path) {
  for (const TypeByExtension& entry : kTypes) {
    if (path.ends_with(entry.extension)) return entry.type;
  }
  return "application/octet-stream";
}

std::optional<ServedFile> serve_file(std::string_view request_path) {
  const std::string_view path = request_path == "/" ? "/index.html" : request_path;
  const PackedFile* file = find_packed_file(path);
  if (!file) return std::nullopt;
  ServedFile served{std::string(path), std::string(content_type_for(path)), {}};
  served.body.resize(file->size);
  // Goes in as the room in the body, which must be sized beforehand, and comes back as the number
  // of bytes written.
  std::size_t size = file->size;
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(file->brotli.size(), file->brotli.data(), &size,
                              reinterpret_cast<std::uint8_t*>(served.body.data()));
  // Damaged data or a length other than the recorded one gives none, just like an unknown path.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file->size) return std::nullopt;
  return served;
}

std::string content_security_policy(std::string_view extra_connect) {
  std::string connect = "connect-src 'self'";
  if (!extra_connect.empty()) {
    connect += ' ';
    connect += extra_connect;
  }
  return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
         "img-src 'self' data:; " +
         connect + "; object-src 'none'; base-uri 'none'; frame-src 'none'";
}

std::vector<std::pair<std::string, std::string>> served_headers(std::string_view extra_connect) {
  return {{"Content-Security-Policy", content_security_policy(extra_connect)},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "no-referrer"},
          {"Cache-Control", "no-store"}};
}

}  // namespace quillet::shell::pages
