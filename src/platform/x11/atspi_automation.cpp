/*
 * Answers where the focused element, its caret and its selection are by calling accessibles of
 * running applications over D-Bus. open_session() reads the foreground process, has the shared
 * worker connect and hands out a session with a deadline. Session methods that ask an application
 * pass a lambda to the worker's thread and wait for it, so the connection, the process cache, the
 * remembered focus and the element list need no lock. An ElementId is an index into one session's
 * list: focused_element() or a tree step must produce it first. A failed or overdue call comes
 * back as a null reply and ends in an empty or failed answer.
 */
#include "platform/x11/atspi_automation.h"

#include <atspi/atspi-constants.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/x11/atspi_bus.h"
#include "platform/x11/atspi_roles.h"

namespace quillet::platform::x11 {
namespace {

using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

// How long one call into an application may take, how long all the calls of
// one session may take together, and how long connecting to the bus may take.
constexpr milliseconds call_limit{250};
constexpr milliseconds session_budget{1000};
constexpr milliseconds connect_limit{1000};
// How often a process without an accessibility bus looks for one again.
constexpr auto retry_interval = std::chrono::seconds(5);
// Bounds of the walk that looks for the focused accessible where an application
// offers no collection interface.
constexpr int focus_walk_budget = 500;
// Depth 0 is the window's direct children, so a limit of 30 lets the walk look at 31 levels below
// the window.
constexpr int focus_walk_depth = 30;
// Bus names whose process is remembered; unique names are never reused on a bus.
constexpr std::size_t known_processes_limit = 512;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kCollection = "org.a11y.atspi.Collection";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
// The registry's root object, whose children are the applications present on the accessibility
// bus; applications() starts from it.
const AccessibleRef kDesktop{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"};

struct Box {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// A null reply becomes "no box", so the result of a failed call can be passed straight in. Any
// other reply must already have the type "(iiii)", which the callers ensure through the reply type
// they request.
std::optional<Box> box_of(const VariantPtr& reply) {
  if (!reply) return std::nullopt;
  Box b;
  g_variant_get(reply.get(), "(iiii)", &b.x, &b.y, &b.width, &b.height);
  return b;
}

// Tells a real box from an empty answer. A width of zero alone is accepted, since a caret has
// none: 120, 40, 0, 18 is usable, while 0, 0, 0, 18 is not, and neither is a box without height.
bool usable(const std::optional<Box>& b) {
  return b && b->height > 0 && !(b->x == 0 && b->y == 0 && b->width == 0);
}

// The element's box on the screen as left, top, width, height.
std::vector<double> rects(const Box& b) {
  return {double(b.x), double(b.y), double(b.width), double(b.height)};
}

// An object reference read from a "(so)" value; nothing for the null object.
std::optional<AccessibleRef> ref_of(GVariant* value) {
  const gchar* bus = nullptr;
  const gchar* path = nullptr;
  // The "&" formats borrow the strings from `value`; the returned reference holds its own copies,
  // so callers may release `value` right afterwards.
  g_variant_get(value, "(&s&o)", &bus, &path);
  if (!bus || !*bus || !path || std::string_view(path) == kNullPath) return std::nullopt;
  return AccessibleRef{bus, path};
}

}  // namespace

// The thread that makes every call, with a main context of its own, and its
// connection. One serves the whole process.
struct AtspiAutomation::Worker {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  // Touched on the thread only.
  std::unique_ptr<AtspiBus> bus;
  // Unset until the first attempt, which therefore does not wait for the retry interval.
  std::optional<SteadyClock::time_point> last_try{};
  std::unordered_map<std::string, std::uint32_t> processes;
  // The focused accessible the last walk found, its window and process.
  struct Focus {
    std::uint32_t process = 0;
    AccessibleRef window;
    AccessibleRef element;
    // Unset when a walk stores the focus; offers() fills it in once the application has listed its
    // interfaces, and later sessions then skip that question.
    std::optional<std::vector<std::string>> interfaces{};
  };
  std::optional<Focus> last_focus;

  // The context becomes the thread's default before the loop runs, so that GIO operations started
  // from a task, such as opening the bus connection, deliver their callbacks to this context. The
  // thread is detached because nothing joins it.
  Worker() {
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    std::thread([this] {
      g_main_context_push_thread_default(context);
      g_main_loop_run(loop);
    }).detach();
  }

  static Worker& instance() {
    // Never ended: its thread waits in its loop until the process ends.
    static Worker* worker = new Worker();
    return *worker;
  }

  // Connects to the accessibility bus unless connected; tried again at most
  // every `retry_interval` while it does not answer.
  bool connect() {
    return run([this] {
      if (bus && !bus->closed()) return true;
      const auto now = SteadyClock::now();
      if (last_try && now - *last_try < retry_interval) return false;
      // Stamped before the attempt, not after it. Opening a connection iterates this same context,
      // so another queued connect() may run in the middle; it then finds a recent try and returns
      // false instead of opening a second connection. With a failed try at second 0, a call at
      // second 3 returns false at once and one at second 5 tries again.
      last_try = now;
      // Bus names mean something on one bus connection's bus only, so the remembered processes and
      // the remembered focus must go before a new bus is used.
      processes.clear();
      last_focus.reset();
      bus = AtspiBus::connect(connect_limit);
      return bus != nullptr;
    });
  }

  // The process behind an application's bus name; on the thread.
  std::optional<std::uint32_t> process_of(const std::string& name, milliseconds limit) {
    // A remembered name is answered even when `limit` is zero, so known applications can still be
    // sorted after the time budget is spent. Failures are not stored and are asked again.
    if (const auto found = processes.find(name); found != processes.end()) return found->second;
    if (!bus || limit.count() <= 0) return std::nullopt;
    const std::optional<std::uint32_t> pid = bus->process_of(name, limit);
    if (pid) {
      // The whole cache is dropped when full, which costs one extra question per application still
      // in use but needs no record of age.
      if (processes.size() >= known_processes_limit) processes.clear();
      processes.emplace(name, *pid);
    }
    return pid;
  }

  // Runs `work` on the thread and returns its result.
  template <class Work>
  auto run(Work work) -> decltype(work()) {
    using Result = decltype(work());
    // `task` lives on the caller's stack and the thread gets a bare pointer to it. This holds
    // because result.get() does not return before the task has run; an exception thrown by `work`
    // is rethrown there too. Called on the worker's own thread, g_main_context_invoke runs the
    // task directly, so nested use does not wait for itself.
    std::packaged_task<Result()> task(std::move(work));
    std::future<Result> result = task.get_future();
    g_main_context_invoke(
        context,
        [](gpointer data) -> gboolean {
          (*static_cast<std::packaged_task<Result()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        &task);
    return result.get();
  }
};

namespace {

class AtspiSession final : public AutomationSession {
 public:
  // The budget starts here, after the connection is made, so time spent connecting does not
  // shorten it. The foreground process is a snapshot taken at opening and stays the same for the
  // whole session.
  AtspiSession(AtspiAutomation::Worker& worker, std::optional<std::uint32_t> foreground_process)
      : worker_(&worker),
        foreground_process_(foreground_process),
        deadline_(SteadyClock::now() + session_budget) {}

  // Tries the remembered focus first, then walks applications and their windows until an active
  // window yields a focused accessible. An active window without one does not end the search, as
  // another application may also report an active window. Once the budget is spent, the remaining
  // calls return null and the loops run out quickly.
  std::optional<ElementId> focused_element() override {
    return worker_->run([this]() -> std::optional<ElementId> {
      if (std::optional<ElementId> kept = still_focused()) return kept;
      // The remembered focus failed its check, so it is dropped even if the walk below finds
      // nothing to replace it.
      worker_->last_focus.reset();
      for (const AccessibleRef& app : applications()) {
        for (const AccessibleRef& window : children(app)) {
          const std::optional<std::vector<std::uint32_t>> states = states_of(window);
          if (!has(states, ATSPI_STATE_ACTIVE)) continue;
          if (std::optional<AccessibleRef> focused = focused_inside(window)) {
            return remember(app, window, std::move(*focused));
          }
          // The window itself holds the focus and nothing inside it was found to. It is returned
          // but not remembered, so the next session walks again and can find a focused child that
          // has appeared since.
          if (has(states, ATSPI_STATE_FOCUSED)) return add(window);
        }
      }
      return std::nullopt;
    });
  }

  std::string class_name(ElementId) override { return {}; }

  std::string name(ElementId element) override {
    return worker_->run([&]() -> std::string {
      const AccessibleRef* a = get(element);
      const VariantPtr value = a ? property(*a, kAccessible, "Name") : nullptr;
      // A property arrives as a variant of whatever type the application chose, so the type is
      // checked before it is read as a string. An unknown element, a failed call and a wrong type
      // all give an empty name.
      if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING)) return {};
      return g_variant_get_string(value.get(), nullptr);
    });
  }

  std::optional<std::int32_t> control_type(ElementId element) override {
    return worker_->run([&]() -> std::optional<std::int32_t> {
      const AccessibleRef* a = get(element);
      const VariantPtr reply = a ? call(*a, kAccessible, "GetRole", nullptr, "(u)") : nullptr;
      if (!reply) return std::nullopt;
      guint32 role = 0;
      g_variant_get(reply.get(), "(u)", &role);
      return control_type_for_role(static_cast<int>(role));
    });
  }

  // Turns position and size into edges: an element at 10, 20 that is 100 wide and 30 high gives
  // 10, 20, 110, 50.
  std::optional<Rect> bounding_rect(ElementId element) override {
    return worker_->run([&]() -> std::optional<Rect> {
      const AccessibleRef* a = get(element);
      if (!a || !offers(element, kComponent)) return std::nullopt;
      // The extents come as one structure, unlike the text's four numbers.
      const VariantPtr reply =
          call(*a, kComponent, "GetExtents", g_variant_new("(u)", guint32{ATSPI_COORD_TYPE_SCREEN}),
               "((iiii))");
      if (!reply) return std::nullopt;
      const std::optional<Box> b = box_of(VariantPtr(g_variant_get_child_value(reply.get(), 0)));
      return Rect{b->x, b->y, b->x + b->width, b->y + b->height};
    });
  }

  bool has_keyboard_focus(ElementId element) override {
    return worker_->run([&] {
      const AccessibleRef* a = get(element);
      return a && has(states_of(*a), ATSPI_STATE_FOCUSED);
    });
  }

  // An element without the text interface gives a default answer, whereas one that has it but
  // reports no caret, or a negative offset, gives `failed`. The status is `ok` with no rectangle
  // when the offset is known but neither character near it has a usable box, as with offset 0 in
  // an empty text.
  TextRangeAnswer caret_range(ElementId element) override {
    return worker_->run([&]() -> TextRangeAnswer {
      const AccessibleRef* a = get(element);
      if (!a || !offers(element, kText)) return {};
      const std::optional<int> offset = caret_offset(*a);
      if (!offset || *offset < 0) return {.status = TextRangeAnswer::Status::failed};
      return {.status = TextRangeAnswer::Status::ok, .rects = caret_box(*a, *offset)};
    });
  }

  TextRangeAnswer selection(ElementId element) override {
    return worker_->run([&]() -> TextRangeAnswer {
      const AccessibleRef* a = get(element);
      if (!a || !offers(element, kText)) return {};
      // Stays 0 when the call fails, so an application that cannot count its selections is treated
      // as having none and the caret is used.
      gint32 count = 0;
      if (const VariantPtr reply = call(*a, kText, "GetNSelections", nullptr, "(i)")) {
        g_variant_get(reply.get(), "(i)", &count);
      }
      if (count > 0) {
        if (const VariantPtr range =
                call(*a, kText, "GetSelection", g_variant_new("(i)", 0), "(ii)")) {
          gint32 start = 0;
          gint32 end = 0;
          g_variant_get(range.get(), "(ii)", &start, &end);
          const std::optional<Box> b = box_of(
              call(*a, kText, "GetRangeExtents",
                   g_variant_new("(iiu)", start, end, guint32{ATSPI_COORD_TYPE_SCREEN}), "(iiii)"));
          // A selection whose extents are missing or empty does not end the method: it falls
          // through to the caret's box.
          if (usable(b)) return {.status = TextRangeAnswer::Status::ok, .rects = rects(*b)};
        }
      }
      // Nothing selected: the selection is the empty range at the caret.
      const std::optional<int> offset = caret_offset(*a);
      if (!offset || *offset < 0) return {.status = TextRangeAnswer::Status::failed};
      return {.status = TextRangeAnswer::Status::ok, .rects = caret_box(*a, *offset)};
    });
  }

  std::optional<ElementId> first_child(ElementId element) override {
    return worker_->run([&]() -> std::optional<ElementId> {
      const AccessibleRef* a = get(element);
      if (!a) return std::nullopt;
      std::optional<AccessibleRef> child = child_at(*a, 0);
      if (!child) return std::nullopt;
      return add(*child);
    });
  }

  // AT-SPI is asked for the parent and the element's index in it, and the sibling is the parent's
  // child at index + 1: the element at index 2 leads to child 3. A negative index means the
  // element has no known place among its parent's children, and adding one to -1 would wrongly
  // yield the first child.
  std::optional<ElementId> next_sibling(ElementId element) override {
    return worker_->run([&]() -> std::optional<ElementId> {
      const AccessibleRef* a = get(element);
      if (!a) return std::nullopt;
      const VariantPtr parent_value = property(*a, kAccessible, "Parent");
      if (!parent_value || !g_variant_is_of_type(parent_value.get(), G_VARIANT_TYPE("(so)"))) {
        return std::nullopt;
      }
      const std::optional<AccessibleRef> parent = ref_of(parent_value.get());
      const VariantPtr index_reply = call(*a, kAccessible, "GetIndexInParent", nullptr, "(i)");
      if (!parent || !index_reply) return std::nullopt;
      gint32 index = -1;
      g_variant_get(index_reply.get(), "(i)", &index);
      if (index < 0) return std::nullopt;
      std::optional<AccessibleRef> sibling = child_at(*parent, index + 1);
      if (!sibling) return std::nullopt;
      return add(*sibling);
    });
  }

 private:
  struct Element {
    AccessibleRef ref;
    // The D-Bus interfaces it offers, once asked.
    std::optional<std::vector<std::string>> interfaces{};
  };

  // What is left of the session's budget for one more call; zero when spent.
  milliseconds limit() const {
    // Rounded down to whole milliseconds and then held between zero and the limit for one call:
    // with 900 ms used, the next call gets 100 ms; with 600 ms used, it gets 250 ms, not 400.
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - SteadyClock::now());
    return std::clamp(left, milliseconds{0}, call_limit);
  }

  // The one way from a session to the bus, so each request is held to the remaining budget.
  // `parameters` is handed over in every case and callers must not release it; null stands for no
  // arguments.
  VariantPtr call(const AccessibleRef& object, const char* interface, const char* method,
                  GVariant* parameters, const char* reply_type) {
    const milliseconds left = limit();
    if (left.count() <= 0 || !worker_->bus) {
      // g_variant_new returns a floating reference that sending would have consumed. Nothing is
      // sent here, so it is sunk into a real reference and released; otherwise it would leak.
      if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
      return nullptr;
    }
    return worker_->bus->call(object, interface, method, parameters, reply_type, left);
  }

  // The property's value, unboxed.
  VariantPtr property(const AccessibleRef& object, const char* interface, const char* name) {
    const VariantPtr reply =
        call(object, kProperties, "Get", g_variant_new("(ss)", interface, name), "(v)");
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply.get(), "(v)", &value);
    return VariantPtr(value);
  }

  std::vector<AccessibleRef> children(const AccessibleRef& object) {
    std::vector<AccessibleRef> out;
    const VariantPtr reply = call(object, kAccessible, "GetChildren", nullptr, "(a(so))");
    if (!reply) return out;
    GVariantIter* items = nullptr;
    g_variant_get(reply.get(), "(a(so))", &items);
    while (GVariant* item = g_variant_iter_next_value(items)) {
      // Null references are skipped, so positions in the result may differ from the application's
      // own child indexes; child_at() asks by index instead.
      if (std::optional<AccessibleRef> child = ref_of(item)) out.push_back(std::move(*child));
      g_variant_unref(item);
    }
    g_variant_iter_free(items);
    return out;
  }

  std::optional<AccessibleRef> child_at(const AccessibleRef& object, int index) {
    const VariantPtr reply =
        call(object, kAccessible, "GetChildAtIndex", g_variant_new("(i)", index), "((so))");
    if (!reply) return std::nullopt;
    GVariant* child = g_variant_get_child_value(reply.get(), 0);
    std::optional<AccessibleRef> out = ref_of(child);
    g_variant_unref(child);
    return out;
  }

  // The last walk's focused accessible while the foreground window's process
  // is still its process, its window still active and it still focused: two
  // calls where a walk takes several, each of which waits for the application.
  std::optional<ElementId> still_focused() {
    const std::optional<AtspiAutomation::Worker::Focus>& last = worker_->last_focus;
    // Without a known foreground process the remembered focus is not used, because nothing would
    // show that the user is still in the same application.
    if (!last || !foreground_process_ || *foreground_process_ != last->process) {
      return std::nullopt;
    }
    if (!has(states_of(last->window), ATSPI_STATE_ACTIVE) ||
        !has(states_of(last->element), ATSPI_STATE_FOCUSED)) {
      return std::nullopt;
    }
    const ElementId element = add(last->element);
    // Carries the known interface list into the new element, which saves offers() a call to the
    // application. If the list is still unset, offers() asks as usual.
    elements_[element].interfaces = last->interfaces;
    return element;
  }

  // Keeps the focused accessible a walk found inside an active window for the
  // next session, when it lies in the foreground window's process.
  ElementId remember(const AccessibleRef& app, const AccessibleRef& window, AccessibleRef focused) {
    const std::optional<std::uint32_t> pid = worker_->process_of(app.bus, limit());
    // When the foreground process is unknown the comparison is false, as `pid` holds a value. The
    // element is still returned, just not kept.
    if (pid && pid == foreground_process_) {
      worker_->last_focus =
          AtspiAutomation::Worker::Focus{.process = *pid, .window = window, .element = focused};
    }
    return add(std::move(focused));
  }

  // The applications to look in: never this process's own; the one whose
  // process shows the foreground window first.
  std::vector<AccessibleRef> applications() {
    const std::uint32_t own = static_cast<std::uint32_t>(::getpid());
    std::vector<AccessibleRef> out;
    std::vector<AccessibleRef> others;
    for (AccessibleRef& app : children(kDesktop)) {
      const std::optional<std::uint32_t> pid = worker_->process_of(app.bus, limit());
      // An application whose process cannot be determined is passed over, since it might be this
      // process, and a call to it would then wait on ourselves.
      if (!pid || *pid == own) continue;
      (pid == foreground_process_ ? out : others).push_back(std::move(app));
    }
    out.insert(out.end(), others.begin(), others.end());
    return out;
  }

  std::optional<std::vector<std::uint32_t>> states_of(const AccessibleRef& object) {
    const VariantPtr reply = call(object, kAccessible, "GetState", nullptr, "(au)");
    if (!reply) return std::nullopt;
    std::vector<std::uint32_t> words;
    GVariantIter* items = nullptr;
    g_variant_get(reply.get(), "(au)", &items);
    guint32 word = 0;
    while (g_variant_iter_next(items, "u", &word)) words.push_back(word);
    g_variant_iter_free(items);
    return words;
  }

  // The state set is a list of 32-bit words with one bit per state: state 40 is bit 8 of word 1. A
  // missing reply or a list too short for the state counts as "not set".
  static bool has(const std::optional<std::vector<std::uint32_t>>& states, AtspiStateType state) {
    const auto bit = static_cast<std::size_t>(state);
    return states && bit / 32 < states->size() && ((*states)[bit / 32] >> (bit % 32)) & 1u;
  }

  std::vector<std::string> interfaces_of(const AccessibleRef& object) {
    std::vector<std::string> out;
    const VariantPtr reply = call(object, kAccessible, "GetInterfaces", nullptr, "(as)");
    if (!reply) return out;
    GVariantIter* items = nullptr;
    g_variant_get(reply.get(), "(as)", &items);
    const gchar* name = nullptr;
    while (g_variant_iter_next(items, "&s", &name)) out.emplace_back(name);
    g_variant_iter_free(items);
    return out;
  }

  // The element must come from this session, as the index is not checked here; callers go through
  // get() first. The list is asked once per element.
  bool offers(ElementId element, const char* interface) {
    Element& e = elements_[element];
    if (!e.interfaces) {
      e.interfaces = interfaces_of(e.ref);
      std::optional<AtspiAutomation::Worker::Focus>& last = worker_->last_focus;
      // An empty list may stem from a failed call, so it is not carried over to later sessions.
      // Within this session it stays, and the element is taken to offer nothing.
      if (last && last->element == e.ref && !e.interfaces->empty()) last->interfaces = e.interfaces;
    }
    return std::find(e.interfaces->begin(), e.interfaces->end(), interface) != e.interfaces->end();
  }

  // The focused accessible inside a window, through its collection interface,
  // else by walking its tree (bounded).
  std::optional<AccessibleRef> focused_inside(const AccessibleRef& window) {
    // Windows that offer the collection interface can search themselves in one call. If that call
    // fails or finds nothing, the walk below still runs.
    const std::vector<std::string> offered = interfaces_of(window);
    if (std::find(offered.begin(), offered.end(), kCollection) != offered.end()) {
      if (std::optional<AccessibleRef> found = first_focused_match(window)) return found;
    }
    int budget = focus_walk_budget;
    // A std::function because the lambda calls itself. The walk is depth first and tests a child
    // before its descendants, so a focused container is returned ahead of anything inside it.
    // `budget` is shared by all levels: it counts the accessibles examined in the whole window,
    // not per level, and when it runs out the outer levels stop at their next child.
    std::function<std::optional<AccessibleRef>(const AccessibleRef&, int)> walk =
        [&](const AccessibleRef& node, int depth) -> std::optional<AccessibleRef> {
      if (depth > focus_walk_depth) return std::nullopt;
      for (const AccessibleRef& child : children(node)) {
        if (budget-- <= 0 || limit().count() <= 0) return std::nullopt;
        if (has(states_of(child), ATSPI_STATE_FOCUSED)) return child;
        if (std::optional<AccessibleRef> found = walk(child, depth + 1)) return found;
      }
      return std::nullopt;
    };
    return walk(window, 0);
  }

  // Collection.GetMatches with a rule of the FOCUSED state alone.
  std::optional<AccessibleRef> first_focused_match(const AccessibleRef& window) {
    GVariantBuilder states;
    g_variant_builder_init(&states, G_VARIANT_TYPE("ai"));
    const unsigned bit = ATSPI_STATE_FOCUSED;
    for (unsigned word = 0; word < 2; ++word) {
      // The rule carries the states as two 32-bit words, the same layout that has() reads; the
      // word holding the FOCUSED bit gets it and the other stays zero.
      g_variant_builder_add(&states, "i", gint32(word == bit / 32 ? 1u << (bit % 32) : 0u));
    }
    GVariantBuilder roles;
    g_variant_builder_init(&roles, G_VARIANT_TYPE("ai"));
    for (int word = 0; word < 4; ++word) g_variant_builder_add(&roles, "i", 0);
    // The null arguments make empty arrays for the attributes and the interfaces. g_variant_new
    // consumes both builders, and the floating rule is in turn consumed by the message below, so
    // none of them is released here.
    GVariant* rule = g_variant_new(
        "(aiia{ss}iaiiasib)", &states, gint32{ATSPI_Collection_MATCH_ALL}, nullptr,
        gint32{ATSPI_Collection_MATCH_NONE}, &roles, gint32{ATSPI_Collection_MATCH_NONE}, nullptr,
        gint32{ATSPI_Collection_MATCH_NONE}, FALSE);
    const VariantPtr reply =
        call(window, kCollection, "GetMatches",
             g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule,
                           guint32{ATSPI_Collection_SORT_ORDER_CANONICAL}, 1, TRUE),
             "(a(so))");
    if (!reply) return std::nullopt;
    GVariant* matches = g_variant_get_child_value(reply.get(), 0);
    std::optional<AccessibleRef> out;
    if (g_variant_n_children(matches) > 0) {
      GVariant* first = g_variant_get_child_value(matches, 0);
      out = ref_of(first);
      g_variant_unref(first);
    }
    g_variant_unref(matches);
    return out;
  }

  std::optional<int> caret_offset(const AccessibleRef& object) {
    const VariantPtr value = property(object, kText, "CaretOffset");
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_INT32)) return std::nullopt;
    return g_variant_get_int32(value.get());
  }

  std::optional<Box> character_box(const AccessibleRef& object, int offset) {
    return box_of(call(object, kText, "GetCharacterExtents",
                       g_variant_new("(iu)", offset, guint32{ATSPI_COORD_TYPE_SCREEN}), "(iiii)"));
  }

  // The caret's box at `offset`: the character's, or at the right edge of the
  // character before it when the caret ends the text.
  std::vector<double> caret_box(const AccessibleRef& object, int offset) {
    if (const std::optional<Box> at = character_box(object, offset); usable(at)) return rects(*at);
    if (offset > 0) {
      if (const std::optional<Box> before = character_box(object, offset - 1); usable(before)) {
        return {double(before->x + before->width), double(before->y), 0.0, double(before->height)};
      }
    }
    return {};
  }

  // Elements are appended and not removed, so an id stays valid as long as the session. The same
  // accessible added twice gets two ids.
  ElementId add(AccessibleRef ref) {
    elements_.push_back({std::move(ref)});
    return elements_.size() - 1;
  }
  // Null for an id this session did not hand out. The pointer goes into the vector, so it must not
  // be used after add(), which may move the elements; callers therefore add as their last step.
  const AccessibleRef* get(ElementId element) const {
    return element < elements_.size() ? &elements_[element].ref : nullptr;
  }

  AtspiAutomation::Worker* worker_;
  std::optional<std::uint32_t> foreground_process_;
  SteadyClock::time_point deadline_;
  std::vector<Element> elements_;  // touched on the worker thread only
};

}  // namespace

ForegroundProcess foreground_process_of(WindowSystem& windows) {
  return [&windows]() -> std::optional<std::uint32_t> {
    const WindowHandle window = windows.foreground_window();
    if (!window) return std::nullopt;
    const std::optional<WindowThread> thread = windows.window_thread(window);
    // A process id of 0 counts as unknown, so it is not matched against any application.
    if (!thread || thread->process_id == 0) return std::nullopt;
    return thread->process_id;
  };
}

AtspiAutomation::AtspiAutomation(ForegroundProcess foreground_process)
    : foreground_process_(std::move(foreground_process)) {}
AtspiAutomation::~AtspiAutomation() = default;

// An unknown foreground process does not prevent a session: it compares unequal to our own id, and
// the session then searches without a preferred application and without the remembered focus. Our
// own windows are ruled out before connecting, so no bus work is done for them.
std::unique_ptr<AutomationSession> AtspiAutomation::open_session() {
  const std::optional<std::uint32_t> foreground_process = foreground_process_();
  // One of Quillet's own windows is in front: it is never asked.
  if (foreground_process == static_cast<std::uint32_t>(::getpid())) return nullptr;
  Worker& worker = Worker::instance();
  if (!worker.connect()) return nullptr;
  return std::make_unique<AtspiSession>(worker, foreground_process);
}

}  // namespace quillet::platform::x11
