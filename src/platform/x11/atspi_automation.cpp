#include "platform/x11/atspi_automation.h"

#include <atspi/atspi.h>
#include <gio/gio.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/x11/atspi_roles.h"
#include "platform/x11/root_property.h"

namespace quillet::platform::x11 {
namespace {

// How long one call into an application may take, and its first call.
constexpr int call_timeout_ms = 1000;
constexpr int startup_timeout_ms = 5000;
// How often a process without an accessibility bus looks for one again.
constexpr auto retry_interval = std::chrono::seconds(5);
// Bounds of the walk that looks for the focused accessible where an application
// offers no collection interface.
constexpr int focus_walk_budget = 500;
constexpr int focus_walk_depth = 30;

template <class T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
  bool failed() const { return error != nullptr; }
};

// The accessibility bus address, found the way the AT-SPI library finds it (but
// never by starting a session bus).
std::string a11y_bus_address() {
  if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return address;
  if (const char* display = std::getenv("DISPLAY"); display && *display) {
    if (std::optional<std::string> address = root_text_property(display, "AT_SPI_BUS")) {
      return *address;
    }
  }
  const char* session_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!session_address || !*session_address) return {};
  ErrorHolder error;
  GDBusConnection* session = g_dbus_connection_new_for_address_sync(
      session_address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out());
  if (!session) return {};
  GVariant* reply = g_dbus_connection_call_sync(
      session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, startup_timeout_ms, nullptr, error.out());
  g_dbus_connection_close_sync(session, nullptr, nullptr);
  g_object_unref(session);
  if (!reply) return {};
  const gchar* address = nullptr;
  g_variant_get(reply, "(&s)", &address);
  std::string out = address ? address : "";
  g_variant_unref(reply);
  return out;
}

bool bus_reachable(const std::string& address) {
  if (address.empty()) return false;
  ErrorHolder error;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, error.out());
  if (!bus) return false;
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return true;
}

bool has_state(AtspiAccessible* accessible, AtspiStateType state) {
  GPtr<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
  return states && atspi_state_set_contains(states.get(), state);
}

// The element's box on the screen as left, top, width, height.
std::vector<double> box(const AtspiRect* rect) {
  return {double(rect->x), double(rect->y), double(rect->width), double(rect->height)};
}

bool usable(const AtspiRect* rect) {
  return rect && rect->height > 0 && !(rect->x == 0 && rect->y == 0 && rect->width == 0);
}

// The caret's box at `offset`: the character's, or at the right edge of the
// character before it when the caret ends the text.
std::vector<double> caret_box(AtspiText* text, int offset) {
  ErrorHolder error;
  AtspiRect* rect =
      atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, error.out());
  std::vector<double> out;
  if (usable(rect)) {
    out = box(rect);
  } else if (offset > 0) {
    ErrorHolder before_error;
    AtspiRect* before = atspi_text_get_character_extents(text, offset - 1, ATSPI_COORD_TYPE_SCREEN,
                                                         before_error.out());
    if (usable(before)) {
      out = {double(before->x + before->width), double(before->y), 0.0, double(before->height)};
    }
    g_free(before);
  }
  g_free(rect);
  return out;
}

// The focused accessible inside a window, through its collection interface, else
// by walking its tree (bounded).
AtspiAccessible* focused_inside(AtspiAccessible* window) {
  if (GPtr<AtspiCollection> collection{atspi_accessible_get_collection_iface(window)}) {
    GPtr<AtspiStateSet> states(atspi_state_set_new(nullptr));
    atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
    GPtr<AtspiMatchRule> rule(atspi_match_rule_new(
        states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
        ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
    ErrorHolder error;
    GArray* found = atspi_collection_get_matches(
        collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, error.out());
    if (found) {
      AtspiAccessible* out = nullptr;
      for (guint i = 0; i < found->len; ++i) {
        AtspiAccessible* match = g_array_index(found, AtspiAccessible*, i);
        if (!out) {
          out = match;
        } else {
          g_object_unref(match);
        }
      }
      g_array_free(found, TRUE);
      if (out) return out;
    }
  }
  int budget = focus_walk_budget;
  std::function<AtspiAccessible*(AtspiAccessible*, int)> walk = [&](AtspiAccessible* node,
                                                                    int depth) -> AtspiAccessible* {
    if (depth > focus_walk_depth) return nullptr;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count && budget > 0; ++i, --budget) {
      AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
      if (!child) continue;
      if (has_state(child, ATSPI_STATE_FOCUSED)) return child;
      AtspiAccessible* found = walk(child, depth + 1);
      g_object_unref(child);
      if (found) return found;
    }
    return nullptr;
  };
  return walk(window, 0);
}

}  // namespace

// The thread that makes every AT-SPI call, with a main context of its own. One
// serves the whole process: the AT-SPI library holds its state per process and
// cannot be set up again once it was ended.
struct AtspiAutomation::Worker {
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  // Set on the thread.
  bool connected = false;
  std::optional<std::chrono::steady_clock::time_point> last_try{};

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

  // Sets up the AT-SPI library once the accessibility bus answers; tried again
  // at most every `retry_interval` while it does not.
  bool connect() {
    return run([this] {
      const auto now = std::chrono::steady_clock::now();
      if (connected || (last_try && now - *last_try < retry_interval)) return connected;
      last_try = now;
      if (bus_reachable(a11y_bus_address()) && atspi_init() <= 1) {
        atspi_set_main_context(context);
        atspi_set_timeout(call_timeout_ms, startup_timeout_ms);
        connected = true;
      }
      return connected;
    });
  }

  // Runs `work` on the thread and returns its result.
  template <class Work>
  auto run(Work work) -> decltype(work()) {
    using Result = decltype(work());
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
  explicit AtspiSession(AtspiAutomation::Worker& worker) : worker_(&worker) {}
  ~AtspiSession() override {
    worker_->run([this] {
      for (AtspiAccessible* element : elements_) g_object_unref(element);
      return 0;
    });
  }

  std::optional<ElementId> focused_element() override {
    return worker_->run([this]() -> std::optional<ElementId> {
      GPtr<AtspiAccessible> desktop(atspi_get_desktop(0));
      if (!desktop) return std::nullopt;
      const int apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
      for (int a = 0; a < apps; ++a) {
        GPtr<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), a, nullptr));
        if (!app) continue;
        const int windows = atspi_accessible_get_child_count(app.get(), nullptr);
        for (int w = 0; w < windows; ++w) {
          GPtr<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, nullptr));
          if (!window || !has_state(window.get(), ATSPI_STATE_ACTIVE)) continue;
          if (AtspiAccessible* focused = focused_inside(window.get())) return add(focused);
          if (has_state(window.get(), ATSPI_STATE_FOCUSED)) return add(window.release());
        }
      }
      return std::nullopt;
    });
  }

  std::string class_name(ElementId) override { return {}; }

  std::string name(ElementId element) override {
    return worker_->run([&]() -> std::string {
      AtspiAccessible* a = get(element);
      if (!a) return {};
      gchar* text = atspi_accessible_get_name(a, nullptr);
      std::string out = text ? text : "";
      g_free(text);
      return out;
    });
  }

  std::optional<std::int32_t> control_type(ElementId element) override {
    return worker_->run([&]() -> std::optional<std::int32_t> {
      AtspiAccessible* a = get(element);
      if (!a) return std::nullopt;
      ErrorHolder error;
      const AtspiRole role = atspi_accessible_get_role(a, error.out());
      if (error.failed()) return std::nullopt;
      return control_type_for_role(role);
    });
  }

  std::optional<Rect> bounding_rect(ElementId element) override {
    return worker_->run([&]() -> std::optional<Rect> {
      AtspiAccessible* a = get(element);
      if (!a) return std::nullopt;
      GPtr<AtspiComponent> component(atspi_accessible_get_component_iface(a));
      if (!component) return std::nullopt;
      ErrorHolder error;
      AtspiRect* rect =
          atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, error.out());
      if (!rect) return std::nullopt;
      const Rect out{rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
      g_free(rect);
      return out;
    });
  }

  bool has_keyboard_focus(ElementId element) override {
    return worker_->run([&] {
      AtspiAccessible* a = get(element);
      return a && has_state(a, ATSPI_STATE_FOCUSED);
    });
  }

  TextRangeAnswer caret_range(ElementId element) override {
    return worker_->run([&]() -> TextRangeAnswer {
      GPtr<AtspiText> text = text_of(element);
      if (!text) return {};
      ErrorHolder error;
      const int offset = atspi_text_get_caret_offset(text.get(), error.out());
      if (error.failed() || offset < 0) return {.status = TextRangeAnswer::Status::failed};
      return {.status = TextRangeAnswer::Status::ok, .rects = caret_box(text.get(), offset)};
    });
  }

  TextRangeAnswer selection(ElementId element) override {
    return worker_->run([&]() -> TextRangeAnswer {
      GPtr<AtspiText> text = text_of(element);
      if (!text) return {};
      ErrorHolder error;
      if (atspi_text_get_n_selections(text.get(), error.out()) > 0) {
        AtspiRange* range = atspi_text_get_selection(text.get(), 0, nullptr);
        AtspiRect* rect =
            range ? atspi_text_get_range_extents(text.get(), range->start_offset, range->end_offset,
                                                 ATSPI_COORD_TYPE_SCREEN, nullptr)
                  : nullptr;
        g_free(range);
        if (usable(rect)) {
          TextRangeAnswer out{.status = TextRangeAnswer::Status::ok, .rects = box(rect)};
          g_free(rect);
          return out;
        }
        g_free(rect);
      }
      // Nothing selected: the selection is the empty range at the caret.
      const int offset = atspi_text_get_caret_offset(text.get(), nullptr);
      if (offset < 0) return {.status = TextRangeAnswer::Status::failed};
      return {.status = TextRangeAnswer::Status::ok, .rects = caret_box(text.get(), offset)};
    });
  }

  std::optional<ElementId> first_child(ElementId element) override {
    return worker_->run([&]() -> std::optional<ElementId> {
      AtspiAccessible* a = get(element);
      if (!a || atspi_accessible_get_child_count(a, nullptr) <= 0) return std::nullopt;
      AtspiAccessible* child = atspi_accessible_get_child_at_index(a, 0, nullptr);
      if (!child) return std::nullopt;
      return add(child);
    });
  }

  std::optional<ElementId> next_sibling(ElementId element) override {
    return worker_->run([&]() -> std::optional<ElementId> {
      AtspiAccessible* a = get(element);
      if (!a) return std::nullopt;
      GPtr<AtspiAccessible> parent(atspi_accessible_get_parent(a, nullptr));
      const int index = atspi_accessible_get_index_in_parent(a, nullptr);
      if (!parent || index < 0 ||
          index + 1 >= atspi_accessible_get_child_count(parent.get(), nullptr)) {
        return std::nullopt;
      }
      AtspiAccessible* sibling =
          atspi_accessible_get_child_at_index(parent.get(), index + 1, nullptr);
      if (!sibling) return std::nullopt;
      return add(sibling);
    });
  }

 private:
  // Takes over the reference.
  ElementId add(AtspiAccessible* accessible) {
    elements_.push_back(accessible);
    return elements_.size() - 1;
  }
  AtspiAccessible* get(ElementId element) const {
    return element < elements_.size() ? elements_[element] : nullptr;
  }
  GPtr<AtspiText> text_of(ElementId element) {
    AtspiAccessible* a = get(element);
    return GPtr<AtspiText>(a ? atspi_accessible_get_text_iface(a) : nullptr);
  }

  AtspiAutomation::Worker* worker_;
  std::vector<AtspiAccessible*> elements_;  // touched on the worker thread only
};

}  // namespace

AtspiAutomation::AtspiAutomation() = default;
AtspiAutomation::~AtspiAutomation() = default;

std::unique_ptr<AutomationSession> AtspiAutomation::open_session() {
  Worker& worker = Worker::instance();
  if (!worker.connect()) return nullptr;
  return std::make_unique<AtspiSession>(worker);
}

}  // namespace quillet::platform::x11
