/*
 * Decides whether a theme name means a dark appearance, asking the desktop portal over D-Bus when
 * the name is neither "dark" nor "light". The first listener to register also starts a watch on
 * the portal's setting, which runs on its own thread and hands each new value to the platform's
 * post, where the listeners are then told. A separate step writes the chosen variant onto an X11
 * window as a property.
 */
#include "bridge/appearance.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform_window/platform.h"

// Last: Xlib's macros would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillon {

namespace {

// Applies to each call: when both methods in portalPrefersDark time out, the caller is blocked for
// about a second.
constexpr int kPortalTimeoutMs = 500;
constexpr guint32 kPreferDark = 1;

// The portal's answer is a variant, wrapped once more by the older Read.
bool schemeOf(GVariant* value, guint32& scheme) {
  // Takes over the caller's reference to value and releases it on every path. ReadOne's answer
  // arrives here as a plain uint32 and skips the loop; Read's is a variant around it and takes one
  // turn. When no uint32 is found, scheme is left as it was.
  while (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  const bool found = value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32);
  if (found) scheme = g_variant_get_uint32(value);
  if (value != nullptr) g_variant_unref(value);
  return found;
}

// The session bus, none without one (GLib would try to launch one).
GDBusConnection* sessionBus() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return nullptr;
  // The caller owns the returned reference. A failed connection gives null, with the error
  // dropped.
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

bool portalPrefersDark() {
  GDBusConnection* bus = sessionBus();
  if (bus == nullptr) return false;
  guint32 scheme = 0;
  bool found = false;
  for (const char* method : {"ReadOne", "Read"}) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
        method, g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, nullptr, nullptr);
    // Null means an error or a timeout, for instance a portal without ReadOne; the next method is
    // then tried.
    if (reply == nullptr) continue;
    GVariant* value = nullptr;
    // The "v" format hands out a reference of its own, so the value outlives the reply released
    // below.
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    found = schemeOf(value, scheme);
    if (found) break;
  }
  g_object_unref(bus);
  // Without a bus, an answer or a dark preference the result is light: a scheme of 0 or 2 gives
  // false.
  return found && scheme == kPreferDark;
}

// Who hears the portal's changes; they live as long as the process.
struct SystemWatch {
  bool started = false;
  std::vector<std::function<bool(bool)>> listeners;
};
// Allocated once and not destroyed, so no destructor runs at exit while the detached thread may
// still be at work.
SystemWatch& systemWatch() {
  static SystemWatch* const watch = new SystemWatch();
  return *watch;
}

void tellListeners(bool dark) {
  auto& listeners = systemWatch().listeners;
  // Each listener is called once, and one that returns false is dropped. A listener must not
  // register another from inside its call, as this walk is over the same vector.
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(), [dark](auto& changed) { return !changed(dark); }),
                  listeners.end());
}

// On the watch's own thread.
void settingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                    gpointer) {
  const gchar* space = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from parameters, while value is a new reference that has to be
  // released.
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  const bool ours = std::strcmp(space, "org.freedesktop.appearance") == 0 && std::strcmp(key, "color-scheme") == 0;
  guint32 scheme = 0;
  // schemeOf comes first because it releases value; testing ours first would leak it for every
  // other key.
  if (!schemeOf(value, scheme) || !ours) return;
  platform_window::Platform::instance().post([dark = scheme == kPreferDark] { tellListeners(dark); });
}

// Signals go to a main context of our own, run by a thread of its own, so
// that a change arrives while the host waits too.
void startWatch() {
  GDBusConnection* bus = sessionBus();
  if (bus == nullptr) return;
  GMainContext* context = g_main_context_new();
  // GLib delivers a subscription's signals to the context that is the thread's default at the time
  // of subscribing, so the push must come before it. The pop must come before the new thread runs
  // the loop, since it gives up this thread's hold on the context.
  g_main_context_push_thread_default(context);
  g_dbus_connection_signal_subscribe(bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Settings",
                                     "SettingChanged", "/org/freedesktop/portal/desktop", "org.freedesktop.appearance",
                                     G_DBUS_SIGNAL_FLAGS_NONE, settingChanged, nullptr, nullptr);
  g_main_context_pop_thread_default(context);
  std::thread([context] { g_main_loop_run(g_main_loop_new(context, FALSE)); }).detach();
}

}  // namespace

// Any other string counts as following the system, the empty one and "Dark" included.
bool followsSystem(const std::string& theme) { return theme != "dark" && theme != "light"; }

void followSystemAppearance(std::function<bool(bool dark)> changed) {
  SystemWatch& watch = systemWatch();
  watch.listeners.push_back(std::move(changed));
  // The flag is set before the watch starts, so later calls only add a listener. The listener is
  // not told the present state, only changes.
  if (std::exchange(watch.started, true)) return;
  startWatch();
}

bool isDark(const std::string& theme) {
  if (theme == "dark") return true;
  if (theme == "light") return false;
  return portalPrefersDark();
}

void applyWindowAppearance(::Display* x, unsigned long window, bool dark) {
  if (x == nullptr || window == 0) return;
  const char* variant = dark ? "dark" : "light";
  // The length leaves out the terminating null: 4 for "dark", 5 for "light".
  XChangeProperty(x, window, XInternAtom(x, "_GTK_THEME_VARIANT", False), XInternAtom(x, "UTF8_STRING", False), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(variant),
                  static_cast<int>(std::strlen(variant)));
  // Xlib buffers requests; without the flush the change could wait until some later call sends it.
  XFlush(x);
}

}  // namespace quillon
