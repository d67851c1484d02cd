#include "core/http/proxy_url.h"

#include <gtest/gtest.h>

namespace quillet::http {
namespace {

TEST(ProxyUrl, AcceptedAddressesGetTheirScheme) {
  const struct {
    const char* given;
    const char* used;
  } cases[] = {
      {"127.0.0.1:3128", "http://127.0.0.1:3128"},
      {"proxy.example:8080", "http://proxy.example:8080"},
      {"https://proxy.example", "https://proxy.example"},
      {"SOCKS5h://proxy.example:1080", "SOCKS5h://proxy.example:1080"},
      {"socks4a://proxy.example", "socks4a://proxy.example"},
      {"user:pw@proxy.example:3128", "http://user:pw@proxy.example:3128"},
  };
  for (const auto& c : cases) {
    auto url = normalize_proxy_url(c.given);
    ASSERT_TRUE(url) << c.given << ": " << url.error().text();
    EXPECT_EQ(*url, c.used);
  }
}

TEST(ProxyUrl, RefusedAddressesSayWhy) {
  EXPECT_EQ(normalize_proxy_url("ftp://proxy.example").error().text(),
            "unsupported proxy scheme `ftp`");
  for (const char* bad : {"http://proxy.example:99999", "http://", "", "http://pro xy:80"}) {
    EXPECT_FALSE(normalize_proxy_url(bad)) << bad;
  }
}

TEST(ProxyUrl, RedactionDropsTheUserInformationAndEscapesLineBreaks) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"http://user:secret@proxy.example:8080", "http://proxy.example:8080"},
      {"user:secret@proxy.example:8080", "proxy.example:8080"},
      {"socks5://a@b:secret@proxy.example", "socks5://proxy.example"},
      {"http://proxy.example:8080/path@x", "http://proxy.example:8080/path@x"},
      {"proxy.example:8080", "proxy.example:8080"},
      {"http://u:p@proxy.example\n[Update] Ok\r\x01\\",
       R"(http://proxy.example\n[Update] Ok\r\x01\\)"},
  };
  for (const auto& c : cases) EXPECT_EQ(redacted_proxy_url(c.given), c.shown);
}

}  // namespace
}  // namespace quillet::http
