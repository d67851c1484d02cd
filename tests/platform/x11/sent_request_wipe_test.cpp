// A connection's output buffer keeps the data of a small request after it has
// been sent; once wiped it holds none of it, and the server still got it all.
#include "platform/x11/sent_request_wipe.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/x11/x11_connection.h"
#include "support/desktop_session.h"

// Xlib's own view of a connection, to look into its buffer; last, as it
// defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace quillet::platform::x11 {
namespace {

class SentRequestWipeTest : public testing_support::DesktopTest {};

TEST_F(SentRequestWipeTest, APropertysBytesLeaveTheOutputBufferOnceSent) {
  auto connection = X11Connection::open(display()).value();
  Display* d = connection->display();
  const Window window = XCreateSimpleWindow(d, connection->root(), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = connection->atom("_TEST_ANSWER");
  XSync(d, False);
  constexpr std::string_view answer = "Kz1Nd6Qa9Ws2Ey";
  const auto in_buffer = [&] {
    const std::string_view buffer(d->buffer, static_cast<std::size_t>(d->bufmax - d->buffer));
    return buffer.find(answer) != std::string_view::npos;
  };
  const auto send = [&] {
    XChangeProperty(d, window, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(answer.data()),
                    static_cast<int>(answer.size()));
  };

  send();
  XFlush(d);
  EXPECT_TRUE(in_buffer()) << "sent, and still in the buffer";
  send();
  flush_and_wipe_output(d);
  EXPECT_FALSE(in_buffer());
  const std::optional<Property> stored = read_property(d, window, property);
  ASSERT_TRUE(stored);
  EXPECT_EQ(
      std::string_view(reinterpret_cast<const char*>(stored->bytes.data()), stored->bytes.size()),
      answer);
}

}  // namespace
}  // namespace quillet::platform::x11
