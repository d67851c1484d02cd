// The caret of a GTK client found through AT-SPI: its focused text view, the
// caret's box as the text grows and the caret moves, the selection; no session
// while a window of this process is in front, and none at all when no
// accessibility bus can be reached.
#include "platform/x11/atspi_automation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/utf16.h"
#include "platform/x11/support/text_client.h"
#include "platform/x11/x11_input_synth.h"
#include "platform/x11/x11_windows.h"
#include "support/desktop_session.h"

namespace quillet::platform::x11 {
namespace {

struct Box {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
};

std::optional<Box> box_of(const TextRangeAnswer& answer) {
  if (answer.status != TextRangeAnswer::Status::ok || answer.rects.size() < 4) return std::nullopt;
  return Box{answer.rects[0], answer.rects[1], answer.rects[2], answer.rects[3]};
}

class AtspiAutomationTest : public testing_support::DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!testing_support::program_exists("dbus-daemon")) GTEST_SKIP() << "dbus is not installed";
    std::string error;
    ASSERT_TRUE(testing_support::SessionBus::shared(error)) << error;
    client_ = testing_support::TextClient::start(display(), error);
    ASSERT_TRUE(client_) << error;
    windows_ = X11Windows::open(display()).value();
    // Keys typed before the manager gave the client the focus go elsewhere.
    ASSERT_TRUE(session().activate(client_->window())) << "the client did not get the focus";
    synth_ = X11InputSynth::open(display()).value();
    automation_ = std::make_unique<AtspiAutomation>(foreground_process_of(*windows_));
  }

  void type(std::string_view text) {
    std::vector<Input> inputs;
    for (char16_t unit : utf8_to_utf16(text)) {
      inputs.push_back(KeyboardInput{.scan = unit, .flags = keyeventf::unicode});
      inputs.push_back(KeyboardInput{.scan = unit, .flags = keyeventf::unicode | keyeventf::keyup});
    }
    synth_->send_input(inputs);
  }

  void tap(std::initializer_list<VirtualKey> chord) {
    std::vector<Input> inputs;
    for (VirtualKey key : chord) inputs.push_back(key_down(key));
    for (auto key = std::rbegin(chord); key != std::rend(chord); ++key)
      inputs.push_back(key_up(*key));
    synth_->send_input(inputs);
  }

  // The caret's box once the client shows `text`.
  std::optional<Box> caret_after(const std::string& text) {
    EXPECT_EQ(client_->wait_for_text(text), text);
    std::unique_ptr<AutomationSession> session = automation_->open_session();
    if (!session) return std::nullopt;
    const std::optional<ElementId> focused = session->focused_element();
    if (!focused) return std::nullopt;
    return box_of(session->caret_range(*focused));
  }

  // The caret once it has left `before`: a key that changes no text gives no
  // text to wait for, so the caret is asked again until the client moved it.
  std::optional<Box> caret_moved_from(const std::string& text, const Box& before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::optional<Box> caret = caret_after(text);
    while (caret && caret->left == before.left && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      caret = caret_after(text);
    }
    return caret;
  }

  std::unique_ptr<testing_support::TextClient> client_;
  std::unique_ptr<X11Windows> windows_;
  std::unique_ptr<X11InputSynth> synth_;
  std::unique_ptr<AtspiAutomation> automation_;
};

TEST_F(AtspiAutomationTest, TheFocusedTextViewAndItsCaret) {
  type("abc");
  ASSERT_EQ(client_->wait_for_text("abc"), "abc");
  std::unique_ptr<AutomationSession> session = automation_->open_session();
  ASSERT_TRUE(session);
  const std::optional<ElementId> focused = session->focused_element();
  ASSERT_TRUE(focused);
  EXPECT_TRUE(session->has_keyboard_focus(*focused));
  EXPECT_EQ(session->control_type(*focused), uia_control::edit);
  EXPECT_EQ(session->class_name(*focused), "");
  EXPECT_FALSE(session->first_child(*focused));
  const std::optional<Rect> bounds = session->bounding_rect(*focused);
  const std::optional<Rect> window = windows_->window_rect({client_->window()});
  const std::optional<Point> client_area = windows_->client_to_screen({client_->window()}, {});
  ASSERT_TRUE(bounds && window && client_area);
  // The view fills the client's 600 x 400 window, inside the manager's frame.
  EXPECT_EQ(*bounds,
            (Rect{client_area->x, client_area->y, client_area->x + 600, client_area->y + 400}));

  const std::optional<Box> caret = box_of(session->caret_range(*focused));
  ASSERT_TRUE(caret);
  EXPECT_GT(caret->height, 0);
  // The point below the caret's left edge lies inside the window, right of its
  // left edge by the width of "abc".
  EXPECT_GT(caret->left, window->left + 10);
  EXPECT_LT(caret->left, window->left + 100);
  EXPECT_GE(caret->top, window->top);
  EXPECT_LE(caret->top + caret->height, window->bottom);
}

TEST_F(AtspiAutomationTest, TheCaretFollowsTheTextAndTheKeys) {
  type("abc");
  const std::optional<Box> first_line = caret_after("abc");
  ASSERT_TRUE(first_line);
  type("\nabc");
  const std::optional<Box> second_line = caret_after("abc\nabc");
  ASSERT_TRUE(second_line);
  EXPECT_EQ(second_line->left, first_line->left);
  EXPECT_NEAR(second_line->top, first_line->top + first_line->height, 2);
  EXPECT_EQ(second_line->height, first_line->height);

  tap({vk::home});
  const std::optional<Box> line_start = caret_moved_from("abc\nabc", *second_line);
  ASSERT_TRUE(line_start);
  EXPECT_LT(line_start->left, second_line->left);
  EXPECT_EQ(line_start->top, second_line->top);

  // Shift+End selects the line: the selection's box starts at the caret and
  // reaches the end of the text.
  tap({vk::shift, vk::end});
  std::unique_ptr<AutomationSession> session = automation_->open_session();
  ASSERT_TRUE(session);
  const std::optional<ElementId> focused = session->focused_element();
  ASSERT_TRUE(focused);
  const std::optional<Box> selection = box_of(session->selection(*focused));
  ASSERT_TRUE(selection);
  EXPECT_EQ(selection->left, line_start->left);
  EXPECT_NEAR(selection->left + selection->width, second_line->left, 1);
}

// The focused view a session found is taken again only while its process
// shows the foreground window: with another client in front, that client's
// caret, and the first one's again once it is back in front.
TEST_F(AtspiAutomationTest, TheCaretFollowsTheForegroundWindow) {
  std::string error;
  const std::unique_ptr<testing_support::TextClient> other =
      testing_support::TextClient::start(display(), error);
  ASSERT_TRUE(other) << error;
  auto left_of = [&](const testing_support::TextClient& client) {
    const std::optional<Point> area = windows_->client_to_screen({client.window()}, {});
    return area ? area->x : 0;
  };
  // Brings the client to the front, types there and answers the caret's left
  // edge on the screen, once it is one that `moved` takes (the window manager
  // and the client take a focus change in their time).
  auto caret_left = [&](testing_support::TextClient& front, const std::string& text,
                        const std::string& typed, auto&& moved) -> std::optional<double> {
    if (!session().activate(front.window())) return std::nullopt;
    type(typed);
    EXPECT_EQ(front.wait_for_text(text), text);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<double> found;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::unique_ptr<AutomationSession> session = automation_->open_session()) {
        if (const std::optional<ElementId> focused = session->focused_element()) {
          if (const std::optional<Box> caret = box_of(session->caret_range(*focused))) {
            found = caret->left;
            if (moved(*found)) return found;
          }
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return found;
  };
  // The caret ends the text: right of the first character's width.
  const std::optional<double> first = caret_left(
      *client_, "abcdefgh", "abcdefgh", [&](double left) { return left - left_of(*client_) > 3; });
  ASSERT_TRUE(first);
  const double first_in_window = *first - left_of(*client_);
  // The other client's caret lies after one character of its own window.
  const std::optional<double> second = caret_left(*other, "a", "a", [&](double left) {
    const double in_window = left - left_of(*other);
    return left != *first && in_window > 3 && in_window < first_in_window - 20;
  });
  ASSERT_TRUE(second);
  EXPECT_NE(*second, *first);
  EXPECT_EQ(caret_left(*client_, "abcdefgh", "", [&](double left) { return left == *first; }),
            first);
}

TEST_F(AtspiAutomationTest, AWindowOfThisProcessInFrontIsNeverAsked) {
  type("abc");
  ASSERT_EQ(client_->wait_for_text("abc"), "abc");
  AtspiAutomation own([] { return static_cast<std::uint32_t>(::getpid()); });
  EXPECT_FALSE(own.open_session());
  // The same client, as another process's: its caret is found.
  EXPECT_TRUE(caret_after("abc"));
}

// In a process of its own: the environment and the bus connection are the process's.
TEST(AtspiAutomationWithoutBusTest, NoSessionWhenNoAccessibilityBusAnswers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A bus address that nothing serves.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillet-test-bus", 1);
        unsetenv("AT_SPI_BUS_ADDRESS");
        unsetenv("DISPLAY");
        AtspiAutomation automation([] { return std::nullopt; });
        const bool none = !automation.open_session() && !automation.open_session();
        std::exit(none ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillet::platform::x11
