// Caret location on the simulated desktop's scripted answers: each source,
// the plausibility test, the search budgets and the Java Access Bridge's
// one load.
#include "keyboard/suggestions/caret_locator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "keyboard/suggestions/caret_java_bridge.h"
#include "platform/sim/sim_desktop.h"

namespace quillet::keyboard {
namespace {

using platform::Point;
using platform::Rect;
using platform::TextRangeAnswer;
using platform::WindowHandle;
using platform::sim::SimElement;
using ::testing::Contains;
using ::testing::Not;
namespace uia = platform::uia_control;

// A desktop, a virtual clock and a locator on them.
struct Rig {
  platform::sim::SimDesktop desktop;
  core::VirtualClock clock{core::UtcTime{}};
  // Declared last because it is built from the desktop and the clock above.
  CaretLocator locator{desktop, clock};

  // A window without a system caret in front, at (100, 100)-(900, 700).
  WindowHandle plain_window(std::u16string class_name = u"Form") {
    // No application is attached, so the GUI thread has no caret to report and locate_caret goes
    // on to its later sources.
    return desktop.open_window({.class_name = std::move(class_name)}, nullptr);
  }
  // The element UI Automation reports as focused, below a root.
  void focus(SimElement element) {
    // The path {0} names the root's first child as the focused element. A second call replaces the
    // tree.
    desktop.sim_automation().set_tree(SimElement{.class_name = "Root", .children = {element}},
                                      std::vector<std::size_t>{0});
  }
};

// The numbers are a flat list, four to a rectangle: left, top, width, height. They are passed on
// unchecked, so a test can also give a list too short for one rectangle. The locator reports the
// bottom left corner: {300, 200, 1, 18} gives (300, 218).
TextRangeAnswer rect_answer(std::vector<double> rects) {
  return {TextRangeAnswer::Status::ok, std::move(rects)};
}
const TextRangeAnswer kFailed{TextRangeAnswer::Status::failed, {}};

// An application whose GUI thread shows the given caret (client coordinates).
class CaretApp final : public platform::sim::SimApp {
 public:
  // Keys are ignored, so the caret stays where the test put it, however implausible.
  explicit CaretApp(std::optional<Rect> caret) : caret_(caret) {}
  void key_down(platform::VirtualKey, const platform::sim::ModifierState&, const std::u16string&,
                platform::Clipboard&) override {}
  platform::sim::TextField& focused_field() override { return field_; }
  std::optional<Rect> caret_rect() const override { return caret_; }

 private:
  std::optional<Rect> caret_;
  platform::sim::TextField field_;
};

TEST(CaretPlausibility, NearTheForegroundWindowButNotAtItsCorner) {
  Rig rig;
  rig.plain_window();  // (100, 100)-(900, 700)
  // Points up to 50 pixels outside the window still count, which gives x from 50 to 950 and y from
  // 50 to 750, both ends included. Points less than 20 pixels from the top left corner in both
  // directions do not: (119, 119) fails, but (120, 119) passes because one distance reaches 20.
  const std::vector<std::pair<Point, bool>> cases = {
      {{400, 300}, true},  {{50, 650}, true},   {{49, 300}, false}, {{950, 300}, true},
      {{951, 300}, false}, {{400, 50}, true},   {{400, 49}, false}, {{400, 750}, true},
      {{400, 751}, false}, {{100, 100}, false}, {{81, 81}, false},  {{119, 119}, false},
      {{120, 119}, true},  {{119, 120}, true},  {{80, 100}, true},  {{100, 80}, true},
  };
  for (const auto& [point, plausible] : cases) {
    EXPECT_EQ(rig.locator.is_plausible_caret_position(point), plausible)
        << point.x << ", " << point.y;
  }
}

// A window without a title bar or frame: its first text line lies within 19
// pixels of its corner and is a caret all the same; its corner itself is not.
TEST(CaretPlausibility, TheFirstLineOfAWindowWithoutAFrameIsACaret) {
  Rig rig;
  // With a client offset of (0, 0) the client area starts at the window's own corner (100, 100),
  // so text can really lie there.
  rig.desktop.open_window({.class_name = u"Bare", .client_offset = {0, 0}}, nullptr);
  // Inside the client area the corner zone shrinks to the corner point itself. One pixel outside,
  // as at (99, 110), the 20 pixel rule still rejects the point.
  const std::vector<std::pair<Point, bool>> cases = {
      {{108, 117}, true},  {{100, 119}, true}, {{119, 101}, true},
      {{100, 100}, false}, {{99, 110}, false}, {{110, 99}, false},
  };
  for (const auto& [point, plausible] : cases) {
    EXPECT_EQ(rig.locator.is_plausible_caret_position(point), plausible)
        << point.x << ", " << point.y;
  }
}

TEST(CaretPlausibility, WithoutForegroundWindowAWideRange) {
  Rig rig;
  // Both limits are exclusive: a coordinate must lie above -5000 and below 10000. The smallest
  // 32-bit value is included because it has no positive counterpart, so a test by absolute value
  // would overflow on it.
  const std::vector<std::pair<Point, bool>> cases = {
      {{0, 0}, true},       {{-4999, -4999}, true},
      {{9999, 9999}, true}, {{-5000, 0}, false},
      {{0, -5000}, false},  {{10000, 0}, false},
      {{0, 10000}, false},  {{std::numeric_limits<std::int32_t>::min(), 0}, false},
  };
  for (const auto& [point, plausible] : cases) {
    EXPECT_EQ(rig.locator.is_plausible_caret_position(point), plausible)
        << point.x << ", " << point.y;
  }
}

TEST(CaretFromGuiThread, TheEditorsCaretOnScreen) {
  core::LogCapture log;
  Rig rig;
  rig.desktop.open_editor();
  rig.desktop.type("ab");
  // Two cells of 8 pixels into the client area at (108, 131); the caret is 16 high.
  EXPECT_EQ(rig.locator.locate_caret(), (Point{124, 147}));
  EXPECT_THAT(log.debug_lines(), Contains("[Caret] Found via GetGUIThreadInfo: (124, 147)"));
  // The first source succeeded, so UI Automation must not even be opened.
  EXPECT_EQ(rig.desktop.sim_automation().sessions_opened(), 0);
}

TEST(CaretFromGuiThread, GivesNothingAndTheOtherSourcesRun) {
  // Each setup breaks the first source at a different point: no window, no answer, no caret, or a
  // caret that cannot be converted to screen coordinates.
  const std::vector<std::pair<const char*, std::function<void(Rig&)>>> cases = {
      {"no foreground window", [](Rig&) {}},
      {"the query fails",
       [](Rig& rig) {
         rig.desktop.open_editor();
         rig.desktop.fail_gui_thread_info(true);
       }},
      {"no caret", [](Rig& rig) { rig.plain_window(); }},
      {"an all-zero caret",
       [](Rig& rig) {
         // GetGUIThreadInfo leaves the rectangle at zero when a thread has no caret, so all zeros
         // must count as none and not as a caret at the client corner.
         rig.desktop.open_window({}, std::make_shared<CaretApp>(Rect{0, 0, 0, 0}));
       }},
      {"ClientToScreen fails",
       [](Rig& rig) {
         rig.desktop.open_editor();
         rig.desktop.fail_client_to_screen(true);
       }},
  };
  for (const auto& [label, setup] : cases) {
    // The capture is made before the rig and anew for each case, so the last line checked below
    // belongs to this case alone.
    core::LogCapture log;
    Rig rig;
    setup(rig);
    EXPECT_EQ(rig.locator.locate_caret(), std::nullopt) << label;
    // Two sessions: the text patterns and the element bounds each open their own, which shows that
    // both were tried after the GUI thread gave nothing.
    EXPECT_EQ(rig.desktop.sim_automation().sessions_opened(), 2) << label;
    EXPECT_EQ(log.debug_lines().back(), "[Caret] No valid caret found, will use fallback") << label;
  }
}

TEST(CaretFromGuiThread, AnImplausibleCaretHandsOnToTextPatterns) {
  core::LogCapture log;
  Rig rig;
  // The client area starts at (108, 131), so the caret's bottom left (5000, 5016) becomes (5108,
  // 5147) on screen. That is far outside the window, and the position is logged and dropped.
  rig.desktop.open_window({}, std::make_shared<CaretApp>(Rect{5000, 5000, 5001, 5016}));
  rig.focus({.class_name = "Edit", .caret_range = rect_answer({300, 200, 1, 18})});
  EXPECT_EQ(rig.locator.locate_caret(), (Point{300, 218}));
  const auto lines = log.debug_lines();
  EXPECT_THAT(lines, Contains("[Caret] GetGUIThreadInfo returned invalid position: (5108, 5147)"));
  EXPECT_THAT(lines, Contains("[Caret] Found via TextPattern2 GetCaretRange: (300, 218)"));
}

// The lines must all occur in the log, in no particular order and with others between them. An
// empty expected point means that no source at all found a caret.
struct PatternCase {
  const char* label;
  SimElement focused;
  std::optional<Point> expected;
  std::vector<std::string> lines;
};

// The caret range comes first. If it fails or has no usable rectangle, the selection is asked, and
// only its first rectangle counts. Descendants are searched only when the focused element offers
// neither pattern and its class counts as complex. RichEdit20W with a failed selection therefore
// gives nothing, although its child has a caret.
TEST(CaretFromTextPatterns, CaretRangeThenSelectionThenDescendants) {
  // Converting NaN or an oversized double straight to an integer is undefined in C++. The last
  // case expects NaN to become 0 and 1e12 to become 2147483647, and adding the height of 18 must
  // stay at that limit instead of wrapping round.
  const double nan = std::nan("");
  // Depth counts from 0 at the direct children, so Inner below Pane is at depth 1. The case with
  // nothing to find checks 3 elements: two children and one grandchild. A descendant whose caret
  // is at (0, 0) does not end the search; its sibling with a selection is used.
  const std::vector<PatternCase> cases = {
      {"caret range",
       {.class_name = "Edit", .caret_range = rect_answer({300, 200, 1, 18})},
       Point{300, 218},
       {"[Caret] TextPattern2: found on element class='Edit'",
        "[Caret] TextPattern2: caret at (300, 200), height=18"}},
      {"caret range fails, selection",
       {.class_name = "Edit",
        .caret_range = kFailed,
        .selection = rect_answer({320, 210, 0, 16, 900, 900, 1, 1})},
       Point{320, 226},
       {"[Caret] TextPattern2: GetCaretRange failed",
        "[Caret] TextPattern: found on element class='Edit'",
        "[Caret] TextPattern: selection at (320, 210), height=16"}},
      {"caret range without rectangles, selection",
       {.class_name = "Edit",
        .caret_range = rect_answer({1, 2, 3}),
        .selection = rect_answer({320, 210, 0, 16})},
       Point{320, 226},
       {"[Caret] TextPattern2: GetBoundingRectangles returned empty/invalid"}},
      {"caret range without rectangles and no text pattern: no descendants",
       {.class_name = "RichEdit20W",
        .caret_range = rect_answer({}),
        .children = {{.caret_range = rect_answer({350, 250, 1, 16})}}},
       std::nullopt,
       {}},
      {"selection fails: no descendants",
       {.class_name = "RichEdit20W",
        .selection = kFailed,
        .children = {{.caret_range = rect_answer({350, 250, 1, 16})}}},
       std::nullopt,
       {"[Caret] TextPattern: found on element class='RichEdit20W'"}},
      {"no pattern on a simple element",
       {.class_name = "Edit", .children = {{.caret_range = rect_answer({350, 250, 1, 16})}}},
       std::nullopt,
       {"[Caret] TextPattern: no TextPattern/TextPattern2 supported on element class='Edit'"}},
      {"no pattern on a complex element: its descendants",
       {.class_name = "RichEditD2DPT",
        .children = {{.class_name = "Pane",
                      .children = {{.class_name = "Inner",
                                    .caret_range = rect_answer({350, 250, 1, 16})}}}}},
       Point{350, 266},
       {"[Caret] TextPattern: searching children of complex element (class='RichEditD2DPT')...",
        "[Caret] TextPattern: found caret in child element class='Inner' at (350, 266) depth=1"}},
      {"an element without class name counts as complex; a caret at (0, 0) is passed over",
       {.children = {{.class_name = "Zero", .caret_range = rect_answer({0, 0, 1, 16})},
                     {.class_name = "Sel", .selection = rect_answer({330, 220, 0, 16})}}},
       Point{330, 236},
       {"[Caret] TextPattern: found selection in child element class='Sel' at (330, 236) "
        "depth=0"}},
      {"nothing in the descendants",
       {.class_name = "Document", .children = {{}, {.children = {{}}}}},
       std::nullopt,
       {"[Caret] TextPattern: no child with TextPattern found after checking 3 elements"}},
      {"coordinates that are not numbers or too large are held at the limits",
       {.class_name = "Edit", .caret_range = rect_answer({nan, 1e12, 1, 18})},
       std::nullopt,
       {"[Caret] TextPattern2: caret at (0, 2147483647), height=18",
        "[Caret] TextPattern2 returned invalid position: (0, 2147483647)"}},
  };
  for (const PatternCase& c : cases) {
    core::LogCapture log;
    Rig rig;
    // The window spans (100, 100) to (900, 700), which makes the expected points plausible.
    // Without it the wide range would apply.
    rig.plain_window();
    rig.focus(c.focused);
    // The elements of these cases are given no bounds, so the later source cannot supply a point
    // and hide a wrong result here.
    EXPECT_EQ(rig.locator.locate_caret(), c.expected) << c.label;
    for (const std::string& line : c.lines) {
      EXPECT_THAT(log.debug_lines(), Contains(line)) << c.label;
    }
  }
}

// A chain of single children `levels` deep below a complex element, the last
// with a caret.
SimElement chain(int levels) {
  // The leaf is itself the first level, hence the loop from 1. chain(1) puts it directly below
  // Canvas, at depth 0, and chain(11) puts it at depth 10.
  SimElement element{.class_name = "Leaf", .caret_range = rect_answer({350, 250, 1, 16})};
  for (int i = 1; i < levels; ++i)
    element = SimElement{.class_name = "Pane", .children = {element}};
  return SimElement{.class_name = "Canvas", .children = {element}};
}

TEST(CaretFromTextPatterns, DescendantSearchKeepsToItsBudget) {
  // Indexes count from 0: child 299 is the 300th element looked at and is still found, while child
  // 300 would be the 301st.
  for (const auto& [caret_at, found] :
       std::vector<std::pair<std::size_t, bool>>{{299, true}, {300, false}, {350, false}}) {
    core::LogCapture log;
    Rig rig;
    rig.plain_window();
    SimElement canvas{.class_name = "Canvas"};
    // More children than the budget allows, so the search has to stop by its own count and not
    // because the tree ends.
    canvas.children.resize(400);
    canvas.children[caret_at].caret_range = rect_answer({350, 250, 1, 16});
    rig.focus(canvas);
    EXPECT_EQ(rig.locator.locate_caret().has_value(), found) << caret_at;
    // Also bounds the steps through the tree, each of which would be a call into another process
    // on a real desktop.
    EXPECT_LE(rig.desktop.sim_automation().tree_steps(), 300) << caret_at;
    if (!found) {
      EXPECT_THAT(log.debug_lines(),
                  Contains("[Caret] TextPattern: no child with TextPattern found after checking "
                           "300 elements"));
    }
  }
  // The depth limit on its own: these chains have about a dozen elements, far from 300. A caret at
  // depth 10 is found, one at depth 11 is not.
  for (const auto& [levels, found] : std::vector<std::pair<int, bool>>{{11, true}, {12, false}}) {
    Rig rig;
    rig.plain_window();
    rig.focus(chain(levels));
    EXPECT_EQ(rig.locator.locate_caret().has_value(), found) << levels;
  }
}

// Unlike PatternCase, one log line is enough here, because it names the reason for the result.
struct BoundsCase {
  const char* label;
  SimElement focused;
  std::optional<Point> expected;
  const char* line;
};

// The last source guesses from the element's rectangle: 10 pixels right of its left edge, at its
// bottom. This makes sense only for elements that look like a text field, so control type and size
// are both checked, and the point must then pass the plausibility test too.
TEST(CaretFromElementBounds, TextLikeElementsOfAPlausibleSize) {
  // 300 by 20 pixels; the guess is (200 + 10, 320), that is (210, 320).
  const Rect field{200, 300, 500, 320};
  // 1300 pixels wide, over the limit of 1200 for native elements. The same rectangle is accepted
  // when the class name is a Java one.
  const Rect wide{200, 300, 1500, 320};
  // Each rejected case breaks one condition. 301 pixels is one too high, and 9 pixels is too
  // little in either direction. A pane counts as text only with a Java class name. The element at
  // x 2000 passes type and size, but its point (2010, 320) lies outside the window.
  const std::vector<BoundsCase> cases = {
      {"native edit",
       {.class_name = "Edit", .name = "Body", .control_type = uia::edit, .bounds = field},
       Point{210, 320},
       "[Caret] UI Automation: using bounds (210, 320) for element (type=50004, java=false, "
       "class='Edit', name='Body')"},
      {"native edit too wide",
       {.class_name = "Edit", .name = "Body", .control_type = uia::edit, .bounds = wide},
       std::nullopt,
       "[Caret] Element too large (1300x20), max=1200x300, class='Edit', name='Body'"},
      {"native edit too high",
       {.class_name = "Edit", .control_type = uia::document, .bounds = Rect{200, 300, 500, 601}},
       std::nullopt,
       "[Caret] Element too large (300x301), max=1200x300, class='Edit', name=''"},
      {"the same width in a Java application",
       {.class_name = "SunAwtTextArea", .control_type = uia::edit, .bounds = wide},
       Point{210, 320},
       "[Caret] Found via UI Automation: (210, 320)"},
      {"too narrow",
       {.class_name = "Edit", .control_type = uia::edit, .bounds = Rect{200, 300, 209, 340}},
       std::nullopt,
       "[Caret] No valid caret found, will use fallback"},
      {"too low",
       {.class_name = "Edit", .control_type = uia::text, .bounds = Rect{200, 300, 400, 309}},
       std::nullopt,
       "[Caret] No valid caret found, will use fallback"},
      {"no bounds",
       {.class_name = "Edit", .control_type = uia::combo_box},
       std::nullopt,
       "[Caret] No valid caret found, will use fallback"},
      {"not a text control",
       {.class_name = "Button", .name = "OK", .control_type = 50000, .bounds = field},
       std::nullopt,
       "[Caret] UI Automation: element not a text control (type=50000, class='Button', "
       "name='OK')"},
      {"a pane of a Java application",
       {.class_name = "javax.swing.JPanel", .control_type = uia::pane, .bounds = field},
       Point{210, 320},
       "[Caret] Found via UI Automation: (210, 320)"},
      {"a native pane",
       {.class_name = "Pane", .control_type = uia::pane, .bounds = field},
       std::nullopt,
       "[Caret] UI Automation: element not a text control (type=50033, class='Pane', name='')"},
      {"outside the window",
       {.class_name = "Edit", .control_type = uia::edit, .bounds = Rect{2000, 300, 2300, 320}},
       std::nullopt,
       "[Caret] UI Automation returned invalid position: (2010, 320)"},
  };
  for (const BoundsCase& c : cases) {
    core::LogCapture log;
    Rig rig;
    rig.plain_window();
    rig.focus(c.focused);
    EXPECT_EQ(rig.locator.locate_caret(), c.expected) << c.label;
    EXPECT_THAT(log.debug_lines(), Contains(c.line)) << c.label;
  }
}

// Carries the keyboard focus flag, which the search inside a Java frame looks for. The frame, not
// this field, is what UI Automation reports as focused there.
SimElement focused_field(Rect bounds) {
  return {.class_name = "JTextField",
          .control_type = uia::edit,
          .bounds = bounds,
          .has_keyboard_focus = true};
}

// UI Automation may report only the outer Java frame as focused, so the tree below it is searched
// for the element that has the keyboard focus.
TEST(CaretFromElementBounds, FocusedElementInsideAJavaFrame) {
  core::LogCapture log;
  Rig rig;
  rig.plain_window();
  // The label has no focus and is passed over. The first field has it but is only 5 by 5 pixels,
  // so it is logged and the search goes on. The field inside the panel is 300 by 20 and gives
  // (210, 320).
  rig.focus({.class_name = "SunAwtFrame",
             .children = {
                 {.class_name = "JLabel", .bounds = Rect{200, 200, 500, 220}},
                 focused_field(Rect{200, 250, 205, 255}),
                 {.class_name = "JPanel", .children = {focused_field(Rect{200, 300, 500, 320})}}}});
  EXPECT_EQ(rig.locator.locate_caret(), (Point{210, 320}));
  const auto lines = log.debug_lines();
  EXPECT_THAT(lines, Contains("[Caret] UI Automation: detected Java frame 'SunAwtFrame', "
                              "searching for focused element inside..."));
  EXPECT_THAT(lines, Contains("[Caret] UI Automation: focused element has unsuitable bounds "
                              "(5x5, class='JTextField', name='')"));
  EXPECT_THAT(lines, Contains("[Caret] UI Automation: found focused element in Java tree "
                              "(type=50004, 300x20, class='JTextField', name='')"));

  // A second capture, so that the check below reads the lines of the second search and not those
  // of the first.
  core::LogCapture none;
  // No element of this tree has the focus; the search must end without a point instead of falling
  // back to the frame.
  rig.focus({.class_name = "SunAwtDialog", .children = {{}, {.children = {{}}}}});
  EXPECT_EQ(rig.locator.locate_caret(), std::nullopt);
  EXPECT_THAT(none.debug_lines(),
              Contains("[Caret] UI Automation: no focused element found inside Java frame"));
}

TEST(CaretFromElementBounds, JavaFrameSearchKeepsToItsBudget) {
  // This search may look at 500 elements: index 499 is the 500th and is found, index 500 is one
  // too many.
  for (const auto& [index, found] :
       std::vector<std::pair<std::size_t, bool>>{{499, true}, {500, false}}) {
    Rig rig;
    rig.plain_window();
    SimElement frame{.class_name = "SunAwtFrame"};
    // The other children are left at their defaults and have no focus, so they only use up the
    // budget.
    frame.children.resize(501);
    frame.children[index] = focused_field(Rect{200, 300, 500, 320});
    rig.focus(frame);
    EXPECT_EQ(rig.locator.locate_caret().has_value(), found) << index;
  }
  // The depth limit on its own, with few elements. With 31 levels the field is at depth 30,
  // counted from 0 at the frame's children, and is found; one level more puts it out of reach.
  for (const auto& [levels, found] : std::vector<std::pair<int, bool>>{{31, true}, {32, false}}) {
    Rig rig;
    rig.plain_window();
    SimElement element = focused_field(Rect{200, 300, 500, 320});
    // Wraps the field in one unnamed parent per turn; starting at 1 counts the field itself as a
    // level.
    for (int i = 1; i < levels; ++i) element = SimElement{.children = {element}};
    rig.focus({.class_name = "SunAwtFrame", .children = {element}});
    EXPECT_EQ(rig.locator.locate_caret().has_value(), found) << levels;
  }
}

// Two tests of different width: the window test decides whether the bridge is tried, the element
// test whether the rules for Java elements apply. sun.awt.X and javax.accessibility pass only the
// second. MySunAwt passes neither, because the name has to start with the Java prefix.
TEST(JavaClassNames, TheBridgeGateAndTheElementTest) {
  struct Case {
    const char* name;
    bool window;
    bool element;
  };
  for (const Case& c : std::vector<Case>{{"SunAwtFrame", true, true},
                                         {"SunAwtCanvas", true, true},
                                         {"javax.swing.JFrame", true, true},
                                         {"java.awt.Window", true, true},
                                         {"sun.awt.X", false, true},
                                         {"javax.accessibility", false, true},
                                         {"MySunAwt", false, false},
                                         {"Notepad", false, false},
                                         {"", false, false}}) {
    EXPECT_EQ(is_java_window_class(c.name), c.window) << c.name;
    EXPECT_EQ(is_java_class_name(c.name), c.element) << c.name;
  }
}

// A Java window in front with the bridge installed and the window known to it.
struct JavaRig : Rig {
  // Prepares everything but the context information, which each test sets as it needs. Scripts run
  // after this constructor and can override its answers.
  JavaRig() {
    window = desktop.open_java_window().frame;
    bridge().set_installed(true);
    bridge().add_java_window(window);
    // The call succeeds with vmid 7 and context 42, the numbers that the expected log lines show.
    bridge().set_focus_answer({true, 7, 42});
  }
  platform::sim::SimJavaBridge& bridge() { return desktop.sim_java_bridge(); }
  WindowHandle window;
};

platform::JavaContextInfo component(bool text, std::int32_t width = 300) {
  // The length of 6 keeps the two zeros after "text", as in a fixed buffer. The log must cut the
  // role at the first zero and show 'text'.
  return {.role = std::u16string(u"text\0\0", 6),
          .x = 100,
          .y = 200,
          .width = width,
          .height = 20,
          .accessible_text = text};
}

// The script changes the bridge before locate_caret runs; the lines are required in the log in any
// order.
struct BridgeCase {
  const char* label;
  std::function<void(JavaRig&)> script;
  std::optional<Point> expected;
  std::vector<std::string> lines;
};

// The bridge gives the caret only for a component with a text interface. Otherwise, or if the
// caret is missing or at x 0, the component's rectangle is used in the same way as element bounds.
TEST(CaretFromJavaBridge, CaretThenComponentBounds) {
  // A caret at (300, 200) with height 16 gives (300, 216). The component at (100, 200), 300 by 20,
  // gives (110, 220), but with a width of 2000 it gives nothing. A caret outside the window is
  // rejected as a whole: the component is not tried in its place.
  const std::vector<BridgeCase> cases = {
      {"the caret",
       [](JavaRig& rig) {
         rig.bridge().set_context_info(component(true));
         rig.bridge().set_caret(platform::JavaTextRect{300, 200, 1, 16});
       },
       Point{300, 216},
       {"[JAB] Focused element: role='text', bounds=(100,200,300x20), hasText=true",
        "[JAB] Caret location: (300, 200)", "[Caret] Found via Java Access Bridge: (300, 216)"}},
      {"no text interface: the component's left edge",
       [](JavaRig& rig) {
         rig.bridge().set_context_info(component(false));
         rig.bridge().set_caret(platform::JavaTextRect{300, 200, 1, 16});
       },
       Point{110, 220},
       {"[JAB] Focused element: role='text', bounds=(100,200,300x20), hasText=false",
        "[JAB] Using component bounds: (110, 220)"}},
      {"a caret at x 0: the component",
       [](JavaRig& rig) {
         rig.bridge().set_context_info(component(true));
         rig.bridge().set_caret(platform::JavaTextRect{0, 200, 1, 16});
       },
       Point{110, 220},
       {"[JAB] Using component bounds: (110, 220)"}},
      {"no caret and a component too wide",
       [](JavaRig& rig) { rig.bridge().set_context_info(component(true, 2000)); },
       std::nullopt,
       {"[Caret] No valid caret found, will use fallback"}},
      {"a caret outside the window",
       [](JavaRig& rig) {
         rig.bridge().set_context_info(component(true));
         rig.bridge().set_caret(platform::JavaTextRect{6000, 6000, 1, 16});
       },
       std::nullopt,
       {"[Caret] JAB returned invalid position: (6000, 6016)"}},
      {"no context information",
       [](JavaRig& rig) { rig.bridge().set_context_info(std::nullopt); },
       std::nullopt,
       {"[JAB] getAccessibleContextWithFocus: result=true, vmid=7, ac=42"}},
      {"no focused context",
       [](JavaRig& rig) {
         rig.bridge().set_focus_answer({false, 0, 0});
       },
       std::nullopt,
       {"[JAB] getAccessibleContextWithFocus failed - no focused element found"}},
      {"a window the bridge does not know",
       [](JavaRig& rig) {
         rig.bridge().set_focus_answer({true, 7, 0});
       },
       std::nullopt,
       {"[JAB] getAccessibleContextWithFocus failed - no focused element found"}},
  };
  for (const BridgeCase& c : cases) {
    core::LogCapture log;
    JavaRig rig;
    c.script(rig);
    EXPECT_EQ(rig.locator.locate_caret(), c.expected) << c.label;
    const auto lines = log.debug_lines();
    for (const std::string& line : c.lines) EXPECT_THAT(lines, Contains(line)) << c.label;
    // Contexts are references held in the Java process and must be released on each path, also
    // when the context information cannot be read.
    EXPECT_TRUE(rig.bridge().unreleased_contexts().empty()) << c.label;
    // The bridge is started even in the cases that find nothing, and just once.
    EXPECT_EQ(rig.bridge().windows_run_calls(), 1) << c.label;
  }
}

// Two calls on one locator: the first loads the library, starts the bridge and waits, the second
// must reuse it.
TEST(CaretFromJavaBridge, LoadsOnceAndWaitsForTheBridgeToStart) {
  core::LogCapture log;
  JavaRig rig;
  rig.bridge().set_context_info(component(false));
  // The log prints the handle as a signed decimal number, so the expected lines are built from the
  // same form.
  const std::string hwnd = std::to_string(rig.window.as_signed());
  EXPECT_EQ(rig.locator.locate_caret(), (Point{110, 220}));
  EXPECT_EQ(rig.locator.locate_caret(), (Point{110, 220}));
  EXPECT_EQ(rig.bridge().loads(), 1);
  // The wait of 100 ms is on the virtual clock and is the total for both calls, so the second did
  // not wait again.
  EXPECT_EQ(rig.clock.slept(), std::chrono::milliseconds(100));
  const std::vector<std::string> lines = log.debug_lines();
  // Must stop the test if there are fewer lines, since begin() + 11 below would then run past the
  // end.
  ASSERT_GE(lines.size(), 11u);
  const std::vector<std::string> first_call(lines.begin(), lines.begin() + 11);
  // ElementsAre also fixes the order: window class, load, start, check of the window, focused
  // context, then the result. The lines of the second call are cut off above.
  EXPECT_THAT(first_call,
              ::testing::ElementsAre(
                  "[JAB] Detected potential Java window class: 'SunAwtFrame'",
                  "[Caret] Detected Java window, trying JAB...",
                  "[JAB] Attempting to get caret position for hwnd " + hwnd,
                  "[JAB] Initializing Java Access Bridge...", "[JAB] Windows_run completed",
                  "[JAB] Java Access Bridge initialized successfully",
                  "[JAB] isJavaWindow(" + hwnd + ") = true",
                  "[JAB] getAccessibleContextWithFocus: result=true, vmid=7, ac=42",
                  "[JAB] Focused element: role='text', bounds=(100,200,300x20), hasText=false",
                  "[JAB] Using component bounds: (110, 220)",
                  "[Caret] Found via Java Access Bridge: (110, 220)"));
}

// Whatever stops the load, the result is remembered: the second call goes straight on to the other
// sources.
TEST(CaretFromJavaBridge, AFailedLoadIsNotTriedAgainAndTheOtherSourcesRun) {
  struct Case {
    const char* label;
    std::function<void(JavaRig&)> script;
    std::string failure;
  };
  // A missing library gives Windows error 126, a missing function 127. One missing function is
  // enough to make the whole load fail.
  const std::vector<Case> cases = {
      {"no library", [](JavaRig& rig) { rig.bridge().set_installed(false); },
       "[JAB] Failed to load WindowsAccessBridge-64.dll: The specified module could not be "
       "found. (os error 126)"},
      {"no Windows_run", [](JavaRig& rig) { rig.bridge().remove_entry_point("Windows_run"); },
       "[JAB] Failed to get Windows_run: The specified procedure could not be found. (os error "
       "127)"},
      {"no getCaretLocation",
       [](JavaRig& rig) { rig.bridge().remove_entry_point("getCaretLocation"); },
       "[JAB] Failed to get getCaretLocation: The specified procedure could not be found. (os "
       "error 127)"},
  };
  for (const Case& c : cases) {
    core::LogCapture log;
    JavaRig rig;
    c.script(rig);
    rig.bridge().set_context_info(component(false));
    // Gives the text patterns something to find. The result (300, 218) differs from the bridge's
    // (110, 220), so it shows which source answered.
    rig.focus({.class_name = "Edit", .caret_range = rect_answer({300, 200, 1, 18})});
    EXPECT_EQ(rig.locator.locate_caret(), (Point{300, 218})) << c.label;
    EXPECT_EQ(rig.locator.locate_caret(), (Point{300, 218})) << c.label;
    EXPECT_EQ(rig.bridge().loads(), 1) << c.label;
    const auto lines = log.debug_lines();
    // The reason is logged by the one real attempt, whereas the short "not initialized" line
    // appears once for each of the two calls.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), c.failure), 1) << c.label;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[JAB] JAB not initialized"), 2) << c.label;
  }
}

// The locator is shared between threads, so the first load must be guarded: several callers may
// find the bridge unloaded at the same moment.
TEST(CaretFromJavaBridge, ManyWorkersLoadTheBridgeOnce) {
  JavaRig rig;
  rig.bridge().set_context_info(component(false));
  std::vector<std::thread> workers;
  // The points are ignored; only the counters matter here.
  for (int i = 0; i < 8; ++i) workers.emplace_back([&] { rig.locator.locate_caret(); });
  // All threads are joined before the counters are read and before the rig they refer to is
  // destroyed.
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(rig.bridge().loads(), 1);
  EXPECT_EQ(rig.bridge().windows_run_calls(), 1);
  // Each worker asked for a context of its own, and all of them must have been released.
  EXPECT_TRUE(rig.bridge().unreleased_contexts().empty());
}

}  // namespace
}  // namespace quillet::keyboard
