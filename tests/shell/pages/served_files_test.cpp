/*
 * Checks the files built into the program as a page would ask for them: by path, through
 * serve_file, comparing the body and the content type. One test follows the links inside each HTML
 * page back into serve_file, and another walks the whole packed table, so a page whose assets were
 * not packed fails here. The remaining tests fix the path rules, the content types by extension
 * and the exact text of the policy header.
 */
#include "shell/pages/served_files.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "shell/pages/packed_pages.h"

namespace quillet::shell::pages {
namespace {

struct PageCase {
  std::string path;
  std::string title;
  bool has_script;
};

const PageCase kPages[] = {
    {"/index.html", "Varnel Quillet", true},
    {"/popup.html", "Flowfill", true},
    {"/genius-builder.html", "Genius Builder", true},
    {"/context-menu.html", "Context Menu", true},
    {"/capslock-indicator.html", "CapsLock Indicator", false},
};

TEST(ServedFiles, EveryPageIsServedWithItsTitleAndEveryFileItNames) {
  // Captures src and href values that begin with a slash. Relative links and links that start with
  // a scheme do not match and so go unchecked.
  const std::regex named(R"re((?:src|href)="(/[^"]*)")re");
  for (const PageCase& page : kPages) {
    SCOPED_TRACE(page.path);
    const std::optional<ServedFile> served = serve_file(page.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->content_type, "text/html; charset=utf-8");
    EXPECT_NE(served->body.find("<title>" + page.title + "</title>"), std::string::npos);
    EXPECT_EQ(served->body.find("type=\"module\"") != std::string::npos, page.has_script);
    int named_files = 0;
    for (auto it = std::sregex_iterator(served->body.begin(), served->body.end(), named);
         it != std::sregex_iterator(); ++it, ++named_files) {
      const std::string file = (*it)[1];
      SCOPED_TRACE(file);
      EXPECT_TRUE(file.starts_with("/assets/"));
      EXPECT_TRUE(serve_file(file));
    }
    // Guards the loop above: if the pattern matched nothing, the checks inside it would pass
    // without running.
    EXPECT_GT(named_files, 0);
  }
}

TEST(ServedFiles, EveryPackedFileDecompressesToItsSize) {
  ASSERT_FALSE(packed_files().empty());
  for (const PackedFile& file : packed_files()) {
    SCOPED_TRACE(std::string(file.path));
    // Compares addresses, so the lookup must return the table's own entry. Two entries sharing a
    // path would fail for at least one of them.
    EXPECT_EQ(find_packed_file(file.path), &file);
    const std::optional<ServedFile> served = serve_file(file.path);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body.size(), file.size);
  }
}

TEST(ServedFiles, RootIsTheMainPage) {
  const std::optional<ServedFile> root = serve_file("/");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->path, "/index.html");
  EXPECT_EQ(root->body, serve_file("/index.html")->body);
}

TEST(ServedFiles, TheLogoIsAPng) {
  const std::optional<ServedFile> icon = serve_file("/icon.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->content_type, "image/png");
  EXPECT_TRUE(icon->body.starts_with("\x89PNG"));
}

TEST(ServedFiles, AnythingElseIsNotFound) {
  // Paths match whole and by case: a missing slash, an extra one or a parent step gives nothing,
  // not a nearby file.
  for (const char* path : {"", "index.html", "/index.htm", "/assets/", "/assets", "/../index.html",
                           "/index.html/", "/INDEX.HTML", "/src/bridge.js", "/package.json"}) {
    EXPECT_FALSE(serve_file(path)) << path;
  }
}

TEST(ServedFiles, ContentTypesByExtension) {
  // The last path has no dot, so ending in the letters html is not enough to be served as a page.
  const std::pair<const char*, const char*> cases[] = {
      {"/a.html", "text/html; charset=utf-8"},
      {"/assets/a-1.js", "text/javascript; charset=utf-8"},
      {"/assets/a.css", "text/css; charset=utf-8"},
      {"/icon.png", "image/png"},
      {"/a.svg", "image/svg+xml"},
      {"/a.bin", "application/octet-stream"},
      {"/html", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

TEST(ServedFiles, EveryAnswerCarriesTheStrictPolicy) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
            "frame-src 'none'");
  // The extra source joins 'self' inside the connect-src directive; the semicolon in the searched
  // text shows that it ends there.
  EXPECT_NE(content_security_policy("ws://127.0.0.1:4000")
                .find("connect-src 'self' ws://127.0.0.1:4000;"),
            std::string::npos);
  const auto headers = served_headers();
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(headers.front().first, "Content-Security-Policy");
  EXPECT_EQ(headers.front().second, content_security_policy());
}

}  // namespace
}  // namespace quillet::shell::pages
