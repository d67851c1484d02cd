/*
 * Puts an icon with a menu in the desktop's tray through AppIndicator. Creation runs in a fixed
 * order: a folder, the PNG inside it, the menu, then the indicator, which needs both the file's
 * path and the menu and is made active last. One owner object holds them all, so an early return
 * on failure releases what was made by then. Menu clicks and programmatic activation both reach
 * the handler through the item's "activate" signal, while presence is asked afresh on each call.
 */
#include "shell/gtk/tray_indicator.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <map>
#include <string>

#include "shell/gtk/tray_image_folder.h"

namespace quillet::shell::gtk {
namespace {

constexpr const char* kIndicatorId = "com.quillet.app";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

struct ItemClick {
  std::string id;
  std::function<void(const TrayMenuEvent&)> handler;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  const auto* click = static_cast<const ItemClick*>(data);
  // Calling an empty std::function would throw, so an icon without a handler ignores clicks.
  if (click->handler) click->handler(TrayMenuEvent{click->id});
}

// Runs when the signal's closure is released, at the latest with its menu item, so the click data
// lives as long as it can be used.
void delete_click(gpointer data, GClosure*) {
  delete static_cast<ItemClick*>(data);
}

core::Result<std::string> write_image(const RgbaImage& image, const std::string& folder) {
  // The product is computed in size_t, so large sides do not wrap in a narrower type. A 22 by 22
  // image must hold exactly 1936 bytes, in rows of 88.
  if (image.width == 0 || image.height == 0 ||
      image.rgba.size() != std::size_t{image.width} * image.height * 4) {
    return core::Error("The tray image has no pixels");
  }
  // The pixbuf borrows the pixels without copying them; it is dropped before this function
  // returns, while the image is still alive.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
      image.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
      static_cast<int>(image.height), static_cast<int>(image.width * 4), nullptr, nullptr);
  const std::string path = folder + "/tray-icon.png";
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string text = "Cannot write the tray image: ";
    text += error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return core::Error(std::move(text));
  }
  return path;
}

// Whether the desktop's session bus has a StatusNotifier host.
bool status_notifier_host_runs() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  // Blocks the caller for at most two seconds; an error or a timeout gives no reply and counts as
  // no host.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Whether an X system tray (the XEmbed kind, as i3bar and the panels without
// a StatusNotifier host keep) runs on the display's screen: without a host,
// AppIndicator puts the icon there.
bool x_system_tray_runs() {
  GdkDisplay* display = gdk_display_get_default();
  // The Xlib calls below need a real X display, so under Wayland the answer is no.
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  // A tray manager owns the selection named after its screen: screen 0 gives
  // "_NET_SYSTEM_TRAY_S0".
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(x));
  const Atom selection = gdk_x11_get_xatom_by_name_for_display(display, name.c_str());
  return XGetSelectionOwner(x, selection) != None;
}

}  // namespace

struct TrayIndicator::Parts {
  std::string folder;
  std::string image_file;
  AppIndicator* indicator = nullptr;
  GtkWidget* menu = nullptr;
  std::map<std::string, GtkWidget*> items;

  // The folder goes last, after the indicator that names a file in it. Each member is tested
  // because creation can stop at any step.
  ~Parts() {
    if (indicator) g_object_unref(indicator);
    if (menu) g_object_unref(menu);
    if (!folder.empty()) remove_tray_image_folder(folder);
  }
};

TrayIndicator::TrayIndicator(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
TrayIndicator::~TrayIndicator() = default;

core::Result<std::unique_ptr<TrayIndicator>> TrayIndicator::create(TrayIcon icon) {
  auto parts = std::make_unique<Parts>();
  core::Result<std::string> folder = make_tray_image_folder(tray_image_roots());
  if (!folder) return folder.error();
  parts->folder = *folder;
  core::Result<std::string> image = write_image(icon.image, parts->folder);
  if (!image) return image.error();
  parts->image_file = *image;

  parts->menu = gtk_menu_new();
  // Takes a reference of our own, which the destructor drops, whatever the indicator does with the
  // menu.
  g_object_ref_sink(parts->menu);
  for (const TrayMenuItem& item : icon.menu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    // Each item gets its own copy of the id and handler, so nothing here depends on the icon
    // argument once creation returns.
    g_signal_connect_data(entry, "activate", G_CALLBACK(on_item_activate),
                          new ItemClick{item.id, icon.on_menu_event}, delete_click,
                          GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(parts->menu), entry);
    gtk_widget_show(entry);
    parts->items[item.id] = entry;
  }

  parts->indicator = app_indicator_new(kIndicatorId, parts->image_file.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!parts->indicator) return core::Error("Cannot make the tray icon");
  app_indicator_set_icon_full(parts->indicator, parts->image_file.c_str(), icon.tooltip.c_str());
  app_indicator_set_title(parts->indicator, icon.tooltip.c_str());
  app_indicator_set_menu(parts->indicator, GTK_MENU(parts->menu));
  // An empty menu has no front item; otherwise the loop above has already stored the first id, so
  // the lookup finds its widget.
  if (!icon.menu.empty()) {
    app_indicator_set_secondary_activate_target(parts->indicator,
                                                parts->items[icon.menu.front().id]);
  }
  app_indicator_set_status(parts->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<TrayIndicator>(new TrayIndicator(std::move(parts)));
}

TrayPresence TrayIndicator::presence() const {
  // The X server is asked only when the session bus shows no host.
  return status_notifier_host_runs() || x_system_tray_runs() ? TrayPresence::shown
                                                             : TrayPresence::no_tray_host;
}

bool TrayIndicator::activate(const std::string& id) {
  const auto found = parts_->items.find(id);
  if (found == parts_->items.end()) return false;
  // Emits the same signal as a click, so the handler has run by the time this returns true.
  gtk_menu_item_activate(GTK_MENU_ITEM(found->second));
  return true;
}

const std::string& TrayIndicator::image_file() const {
  return parts_->image_file;
}

}  // namespace quillet::shell::gtk
