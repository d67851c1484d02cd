// Window queries on a real X server: the foreground window with and without a
// window manager, titles, classes, rectangles, processes, bringing a window to
// the front, how a window takes a paste, and the work area.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/x11/support/text_client.h"
#include "platform/x11/work_area.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_windows.h"
#include "support/desktop_session.h"

namespace quillet::platform::x11 {
namespace {

// A bare X server: these tests play the window manager themselves, and a
// real one would manage (and reparent) their plain windows.
class X11WindowsTest : public testing_support::DesktopTest {
 protected:
  testing_support::DesktopOptions desktop_options() const override {
    return {.manager = testing_support::WindowManager::none};
  }
  void SetUp() override {
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    client_ = X11Connection::open(display()).value();
    windows_ = X11Windows::open(display()).value();
  }

  Display* d() { return client_->display(); }

  Window make_window(Window parent, int x, int y, unsigned width, unsigned height) {
    const Window window = XCreateSimpleWindow(d(), parent, x, y, width, height, 0, 0, 0);
    XMapWindow(d(), window);
    XSync(d(), False);
    return window;
  }

  void set_property(Window window, const char* name, Atom type, int format, const void* data,
                    int count) {
    XChangeProperty(d(), window, client_->atom(name), type, format, PropModeReplace,
                    static_cast<const unsigned char*>(data), count);
    XSync(d(), False);
  }

  void set_window_property(Window window, const char* name, Window value) {
    set_property(window, name, XA_WINDOW, 32, &value, 1);
  }

  void focus(Window window) {
    XSetInputFocus(d(), window, RevertToParent, CurrentTime);
    XSync(d(), False);
  }

  // Acts as a window manager that follows the extended hints, as far as the
  // backend can tell.
  Window pretend_window_manager() {
    const Window check = XCreateSimpleWindow(d(), client_->root(), 0, 0, 1, 1, 0, 0, 0);
    set_window_property(check, "_NET_SUPPORTING_WM_CHECK", check);
    set_window_property(client_->root(), "_NET_SUPPORTING_WM_CHECK", check);
    return check;
  }

  std::unique_ptr<X11Connection> client_;
  std::unique_ptr<X11Windows> windows_;
};

TEST_F(X11WindowsTest, WithoutAWindowManagerTheFocusLeadsToItsTopLevelWindow) {
  const Window top = make_window(client_->root(), 10, 10, 200, 100);
  const Window inner = make_window(top, 5, 5, 50, 20);
  const Window innermost = make_window(inner, 1, 1, 10, 10);
  focus(innermost);
  EXPECT_EQ(windows_->foreground_window(), WindowHandle{top});
  focus(None);
  EXPECT_FALSE(windows_->foreground_window());
  // Focus that follows the pointer: the window under it.
  focus(PointerRoot);
  XWarpPointer(d(), None, client_->root(), 0, 0, 0, 0, 50, 50);
  XSync(d(), False);
  EXPECT_EQ(windows_->foreground_window(), WindowHandle{top});

  focus(innermost);
  const std::optional<GuiThreadInfo> info =
      windows_->gui_thread_info(windows_->window_thread({inner})->thread_id);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->active, WindowHandle{top});
  EXPECT_EQ(info->focus, WindowHandle{innermost});
  EXPECT_FALSE(info->caret_window);
  EXPECT_EQ(info->caret_rect, (Rect{}));
}

TEST_F(X11WindowsTest, AWindowManagerNamesTheActiveWindow) {
  const Window focused = make_window(client_->root(), 0, 0, 100, 100);
  const Window active = make_window(client_->root(), 200, 0, 100, 100);
  focus(focused);
  set_window_property(client_->root(), "_NET_ACTIVE_WINDOW", active);
  // A check window that does not name itself is no window manager.
  const Window stale = XCreateSimpleWindow(d(), client_->root(), 0, 0, 1, 1, 0, 0, 0);
  set_window_property(client_->root(), "_NET_SUPPORTING_WM_CHECK", stale);
  EXPECT_EQ(windows_->foreground_window(), WindowHandle{focused});
  pretend_window_manager();
  EXPECT_EQ(windows_->foreground_window(), WindowHandle{active});
  set_window_property(client_->root(), "_NET_ACTIVE_WINDOW", None);
  EXPECT_FALSE(windows_->foreground_window());
}

TEST_F(X11WindowsTest, TitlesAndClassesInTheirBuffers) {
  const Window window = make_window(client_->root(), 0, 0, 100, 100);
  EXPECT_EQ(windows_->window_text({window}, 512), u"");
  XStoreName(d(), window, "caf\xE9");  // WM_NAME in Latin-1
  XSync(d(), False);
  EXPECT_EQ(windows_->window_text({window}, 512), u"café");
  const std::string name = "Grüße 😀";
  set_property(window, "_NET_WM_NAME", client_->atom("UTF8_STRING"), 8, name.data(),
               static_cast<int>(name.size()));
  EXPECT_EQ(windows_->window_text({window}, 512), u"Grüße 😀");
  EXPECT_EQ(windows_->window_text({window}, 8), u"Grüße \xD83D");  // the pair is cut
  EXPECT_EQ(windows_->window_text({window}, 0), u"");

  XClassHint hint{const_cast<char*>("gedit"), const_cast<char*>("Gedit")};
  XSetClassHint(d(), window, &hint);
  XSync(d(), False);
  EXPECT_EQ(windows_->class_name({window}, 256), u"Gedit");
  EXPECT_EQ(windows_->class_name({window}, 3), u"Ge");
  EXPECT_EQ(windows_->class_name({0x7FFFFF}, 256), u"");  // no such window
}

TEST_F(X11WindowsTest, RectanglesInRootCoordinatesWithTheFrame) {
  const Window top = make_window(client_->root(), 100, 50, 300, 200);
  const Window inner = make_window(top, 10, 20, 30, 40);
  EXPECT_EQ(windows_->window_rect({top}), (Rect{100, 50, 400, 250}));
  EXPECT_EQ(windows_->window_rect({inner}), (Rect{110, 70, 140, 110}));
  EXPECT_EQ(windows_->client_to_screen({inner}, {5, 6}), (Point{115, 76}));
  const long extents[4] = {2, 3, 20, 4};  // left, right, top, bottom
  set_property(top, "_NET_FRAME_EXTENTS", XA_CARDINAL, 32, extents, 4);
  EXPECT_EQ(windows_->window_rect({top}), (Rect{98, 30, 403, 254}));
  EXPECT_FALSE(windows_->window_rect({0x7FFFFF}));
  EXPECT_FALSE(windows_->client_to_screen({0x7FFFFF}, {}));

  ASSERT_TRUE(windows_->set_window_pos({inner}, hwnd_insert::topmost, {0, 0, 60, 10},
                                       swp::noactivate | swp::nomove));
  EXPECT_EQ(windows_->window_rect({inner}), (Rect{110, 70, 170, 80}));
  ASSERT_TRUE(windows_->set_window_pos({inner}, hwnd_insert::top, {1, 2, 0, 0}, swp::nosize));
  EXPECT_EQ(windows_->window_rect({inner}), (Rect{101, 52, 161, 62}));
  EXPECT_FALSE(windows_->set_window_pos({0x7FFFFF}, hwnd_insert::topmost, {}, swp::nomove));
}

TEST_F(X11WindowsTest, TheProcessOfAClientWindow) {
  std::string error;
  const auto client = testing_support::TextClient::start(display(), error);
  ASSERT_TRUE(client) << error;
  const std::optional<WindowThread> thread = windows_->window_thread({client->window()});
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->process_id, static_cast<std::uint32_t>(client->pid()));
  EXPECT_EQ(windows_->window_text({client->window()}, 512), u"Quillet test client");
  EXPECT_EQ(windows_->class_name({client->window()}, 256), u"Quillet_gtk_text_client");
  EXPECT_FALSE(windows_->window_thread({0x7FFFFF}));
  // Edit-control messages get the default answers.
  EXPECT_EQ(windows_->em_getsel({client->window()}), (EditSelection{}));
  EXPECT_EQ(windows_->wm_gettextlength({client->window()}), 0u);
}

TEST_F(X11WindowsTest, BringingAWindowToTheFront) {
  const Window first = make_window(client_->root(), 0, 0, 100, 100);
  const Window second = make_window(client_->root(), 50, 50, 100, 100);
  const Window child = make_window(first, 1, 1, 10, 10);
  focus(second);
  ASSERT_TRUE(windows_->set_foreground_window({child}));  // a child brings its window
  EXPECT_EQ(windows_->foreground_window(), WindowHandle{first});
  const Window unmapped = XCreateSimpleWindow(d(), client_->root(), 0, 0, 1, 1, 0, 0, 0);
  XSync(d(), False);
  EXPECT_FALSE(windows_->set_foreground_window({unmapped}));
  EXPECT_FALSE(windows_->set_foreground_window({}));

  // With a window manager the request goes to it.
  pretend_window_manager();
  XSelectInput(d(), client_->root(), SubstructureRedirectMask);
  XSync(d(), False);
  ASSERT_TRUE(windows_->set_foreground_window({second}));
  XEvent event;
  XNextEvent(d(), &event);
  ASSERT_EQ(event.type, ClientMessage);
  EXPECT_EQ(event.xclient.message_type, client_->atom("_NET_ACTIVE_WINDOW"));
  EXPECT_EQ(event.xclient.window, second);
}

TEST_F(X11WindowsTest, AFailedCallIsKnownWhateverErrorHandlerAnotherLibraryInstalled) {
  // As GTK does once it is up: the errors of displays not its own are dropped.
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EXPECT_FALSE(windows_->set_window_pos({0x7FFFFF}, hwnd_insert::top, {1, 2, 3, 4}, 0));
  const Window window = make_window(client_->root(), 0, 0, 100, 100);
  EXPECT_TRUE(windows_->set_window_pos({window}, hwnd_insert::top, {1, 2, 3, 4}, 0));
  XSetErrorHandler(previous);
}

TEST_F(X11WindowsTest, TerminalsByTheirClassTakeAPasteTheirWay) {
  const struct {
    const char* window_class;
    PasteKeys keys;
  } cases[] = {
      {"XTerm", PasteKeys::type_text},
      {"URxvt", PasteKeys::type_text},
      {"Xfce4-terminal", PasteKeys::ctrl_shift_v},
      {"Gnome-terminal", PasteKeys::ctrl_shift_v},
      {"konsole", PasteKeys::ctrl_shift_v},
      {"kitty", PasteKeys::ctrl_shift_v},
      {"Alacritty", PasteKeys::ctrl_shift_v},
      {"Gedit", PasteKeys::ctrl_v},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window_class);
    const Window window = make_window(client_->root(), 0, 0, 10, 10);
    XClassHint hint{const_cast<char*>("name"), const_cast<char*>(c.window_class)};
    XSetClassHint(d(), window, &hint);
    XSync(d(), False);
    EXPECT_EQ(windows_->paste_keys({window}), c.keys);
  }
  EXPECT_EQ(windows_->paste_keys({}), PasteKeys::ctrl_v);
}

// The work area of the monitor holding a point: the monitor (RandR, or the
// screen) cut to the desktop's work area that a window manager publishes for
// the current desktop.
TEST_F(X11WindowsTest, TheWorkAreaIsTheMonitorWithinTheDesktopsWorkArea) {
  EXPECT_EQ(windows_->work_area({10, 10}), (Rect{0, 0, 1280, 800}));
  const long areas[8] = {0, 0, 1280, 760, 0, 30, 1280, 770};
  set_property(client_->root(), "_NET_WORKAREA", XA_CARDINAL, 32, areas, 8);
  EXPECT_EQ(windows_->work_area({10, 10}), (Rect{0, 0, 1280, 760}));
  const long current = 1;
  set_property(client_->root(), "_NET_CURRENT_DESKTOP", XA_CARDINAL, 32, &current, 1);
  EXPECT_EQ(windows_->work_area({5000, -5}), (Rect{0, 30, 1280, 800}));

  // Two monitors side by side, a panel along the top of both.
  const std::vector<Rect> monitors{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  const Rect desktop{0, 24, 3200, 1080};
  EXPECT_EQ(work_area_at(monitors, desktop, {2000, 500}), (Rect{1920, 24, 3200, 1024}));
  EXPECT_EQ(work_area_at(monitors, desktop, {100, 100}), (Rect{0, 24, 1920, 1080}));
  // Off every monitor: the nearest one.
  EXPECT_EQ(work_area_at(monitors, desktop, {3500, 1200}), (Rect{1920, 24, 3200, 1024}));
  EXPECT_EQ(work_area_at(monitors, std::nullopt, {10, 10}), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(work_area_at({}, desktop, {10, 10}), std::nullopt);
}

}  // namespace
}  // namespace quillet::platform::x11
