/*
 * Builds GDK events by hand from pointer, key and focus input and feeds them to GTK's own
 * dispatcher, which handles them before the send call returns. Text takes a second path: an input
 * method context, written as a GObject subclass, claims the presses that would type a character,
 * and commit and compose raise the signals that carry the text instead. The context holds the
 * composing text, its cursor and the text input switch; setTextInput and compose write them, and
 * the two overridden class methods read them when WebKit asks.
 */
#include "toolkit/webview/gdk_input.h"

#include <cstdint>
#include <string>

#include "toolkit/gestures/pointer_event.h"
#include "toolkit/services/keyboard_key.h"

// The context's instance and class, in GObject's C shape.
struct KestrelInputContext {
  // Must stay first: GObject casts treat a pointer to this struct as a pointer to its parent.
  WebKitInputMethodContext parent;
  // Owned GLib string, null until the first compose; replaced there and freed in finalize.
  gchar* preedit;
  guint cursor;
  gboolean textInput;
};
struct KestrelInputContextClass {
  WebKitInputMethodContextClass parent;
};

// Defines kestrel_input_context_get_type and the parent_class pointer that finalize uses, and
// expects the class_init and init functions below under exactly these names.
G_DEFINE_TYPE(KestrelInputContext, kestrel_input_context, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

namespace {

KestrelInputContext* asOurs(WebKitInputMethodContext* context) {
  return G_TYPE_CHECK_INSTANCE_CAST(context, kestrel_input_context_get_type(), KestrelInputContext);
}

void getPreedit(WebKitInputMethodContext* context, gchar** text, GList** underlines, guint* cursor) {
  KestrelInputContext* self = asOurs(context);
  // The caller frees the text, so it gets a copy; a null preedit reads as an empty string.
  if (text != nullptr) *text = g_strdup(self->preedit != nullptr ? self->preedit : "");
  if (underlines != nullptr) *underlines = nullptr;
  if (cursor != nullptr) *cursor = self->cursor;
}

gboolean filterKeyEvent(WebKitInputMethodContext* context, GdkEventKey* event) {
  KestrelInputContext* self = asOurs(context);
  // TRUE claims the key, so the page doesn't type it. Releases, and every key while text input is
  // off, go on to the page.
  if (!self->textInput || event->type != GDK_KEY_PRESS) return FALSE;
  if ((event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) return FALSE;
  const gunichar c = gdk_keyval_to_unicode(event->keyval);
  // The letter a gives 0x61 and is claimed; a key without a character gives 0 and is passed on, as
  // are control characters and 0x7f (DEL).
  return c >= 0x20 && c != 0x7f ? TRUE : FALSE;
}

void finalize(GObject* object) {
  g_free(asOurs(WEBKIT_INPUT_METHOD_CONTEXT(object))->preedit);
  // Chaining up is required: the parent class still has its own part of the object to release.
  G_OBJECT_CLASS(kestrel_input_context_parent_class)->finalize(object);
}

}  // namespace

static void kestrel_input_context_class_init(KestrelInputContextClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  WebKitInputMethodContextClass* im = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
  im->get_preedit = getPreedit;
  im->filter_key_event = filterKeyEvent;
}

static void kestrel_input_context_init(KestrelInputContext* self) {
  self->preedit = nullptr;
  self->cursor = 0;
  self->textInput = FALSE;
}

namespace tk::gdk_input {

namespace {

// GDK event times are 32-bit milliseconds: 1500000 microseconds become 1500, and the value wraps
// after about 49.7 days.
guint32 millis(Micros time) { return static_cast<guint32>(time / 1000); }

guint stateOf(std::uint32_t modifiers, std::int64_t buttons) {
  guint state = 0;
  if (modifiers & kWebShift) state |= GDK_SHIFT_MASK;
  if (modifiers & kWebControl) state |= GDK_CONTROL_MASK;
  if (modifiers & kWebAlt) state |= GDK_MOD1_MASK;
  if (modifiers & kWebMeta) state |= GDK_SUPER_MASK | GDK_META_MASK;
  if (buttons & kPrimaryButton) state |= GDK_BUTTON1_MASK;
  // GDK numbers the middle button 2 and the secondary button 3.
  if (buttons & kMiddleButton) state |= GDK_BUTTON2_MASK;
  if (buttons & kSecondaryButton) state |= GDK_BUTTON3_MASK;
  return state;
}

// The state bit of a GDK button number. Other buttons give 0, which leaves the state unchanged in
// sendPointer.
guint buttonMask(int button) {
  switch (button) {
    case 1: return GDK_BUTTON1_MASK;
    case 2: return GDK_BUTTON2_MASK;
    case 3: return GDK_BUTTON3_MASK;
    default: return 0;
  }
}

GdkDevice* pointerDevice() { return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())); }
GdkDevice* keyboardDevice() { return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())); }

// Hands an event to GTK as if it came from the display, then frees it.
void deliver(GdkEvent* event, GdkWindow* window, GdkDevice* device) {
  // gdk_event_free drops a reference to the window, so the event needs one of its own.
  event->any.window = GDK_WINDOW(g_object_ref(window));
  event->any.send_event = TRUE;
  if (device != nullptr) gdk_event_set_device(event, device);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void sendButton(GdkWindow* window, GdkEventType type, const WebPointerInput& input, guint state) {
  GdkEvent* event = gdk_event_new(type);
  event->button.time = millis(input.time);
  event->button.x = input.x;
  event->button.y = input.y;
  event->button.x_root = input.x;
  event->button.y_root = input.y;
  event->button.state = state;
  event->button.button = static_cast<guint>(input.button);
  deliver(event, window, pointerDevice());
}

// The keysym of a named key (keys with a character use that instead).
guint namedKeyval(std::uint64_t key) {
  using K = LogicalKeyboardKey;
  static const std::pair<std::uint64_t, guint> table[] = {
      {K::enter.keyId(), GDK_KEY_Return},
      {K::escape.keyId(), GDK_KEY_Escape},
      {K::backspace.keyId(), GDK_KEY_BackSpace},
      {K::tab.keyId(), GDK_KEY_Tab},
      {K::delete_.keyId(), GDK_KEY_Delete},
      {K::insert.keyId(), GDK_KEY_Insert},
      {K::home.keyId(), GDK_KEY_Home},
      {K::end.keyId(), GDK_KEY_End},
      {K::pageUp.keyId(), GDK_KEY_Page_Up},
      {K::pageDown.keyId(), GDK_KEY_Page_Down},
      {K::arrowLeft.keyId(), GDK_KEY_Left},
      {K::arrowRight.keyId(), GDK_KEY_Right},
      {K::arrowUp.keyId(), GDK_KEY_Up},
      {K::arrowDown.keyId(), GDK_KEY_Down},
      {K::shiftLeft.keyId(), GDK_KEY_Shift_L},
      {K::shiftRight.keyId(), GDK_KEY_Shift_R},
      {K::controlLeft.keyId(), GDK_KEY_Control_L},
      {K::controlRight.keyId(), GDK_KEY_Control_R},
      {K::altLeft.keyId(), GDK_KEY_Alt_L},
      {K::altRight.keyId(), GDK_KEY_Alt_R},
      {K::metaLeft.keyId(), GDK_KEY_Super_L},
      {K::metaRight.keyId(), GDK_KEY_Super_R},
      {K::capsLock.keyId(), GDK_KEY_Caps_Lock},
      {K::contextMenu.keyId(), GDK_KEY_Menu},
      {K::f1.keyId(), GDK_KEY_F1},
      {K::f2.keyId(), GDK_KEY_F2},
      {K::f3.keyId(), GDK_KEY_F3},
      {K::f4.keyId(), GDK_KEY_F4},
      {K::f5.keyId(), GDK_KEY_F5},
      {K::f6.keyId(), GDK_KEY_F6},
      {K::f7.keyId(), GDK_KEY_F7},
      {K::f8.keyId(), GDK_KEY_F8},
      {K::f9.keyId(), GDK_KEY_F9},
      {K::f10.keyId(), GDK_KEY_F10},
      {K::f11.keyId(), GDK_KEY_F11},
      {K::f12.keyId(), GDK_KEY_F12},
  };
  for (const auto& [id, keyval] : table) {
    if (id == key) return keyval;
  }
  // Doubles as the "not in the table" answer that keyvalOf tests for.
  return GDK_KEY_VoidSymbol;
}

// Tries the named key, then the typed character, then the logical key as a code point. With
// logical key 0x61, the character A gives the keysym of A, while the control character 0x01 is
// skipped and the keysym of a results. Ids from 0x110000 up lie outside Unicode and give
// GDK_KEY_VoidSymbol, which sendKey drops.
guint keyvalOf(const WebKeyInput& input) {
  const guint named = namedKeyval(input.logicalKey);
  if (named != GDK_KEY_VoidSymbol) return named;
  if (input.character && *input.character >= 0x20) return gdk_unicode_to_keyval(*input.character);
  if (input.logicalKey < 0x110000) return gdk_unicode_to_keyval(static_cast<guint32>(input.logicalKey));
  return GDK_KEY_VoidSymbol;
}

}  // namespace

void sendPointer(GtkWidget* webView, const WebPointerInput& input) {
  GdkWindow* window = gtk_widget_get_window(webView);
  // A widget has no GdkWindow until it is realized; input before that is dropped, not queued.
  if (window == nullptr) return;
  const guint state = stateOf(input.modifiers, input.buttons);
  switch (input.kind) {
    case WebPointerInput::Kind::enter:
    case WebPointerInput::Kind::exit: {
      GdkEvent* event = gdk_event_new(input.kind == WebPointerInput::Kind::enter ? GDK_ENTER_NOTIFY : GDK_LEAVE_NOTIFY);
      event->crossing.time = millis(input.time);
      event->crossing.x = input.x;
      event->crossing.y = input.y;
      event->crossing.x_root = input.x;
      event->crossing.y_root = input.y;
      event->crossing.mode = GDK_CROSSING_NORMAL;
      event->crossing.detail = GDK_NOTIFY_NONLINEAR;
      event->crossing.state = state;
      deliver(event, window, pointerDevice());
      break;
    }
    case WebPointerInput::Kind::motion: {
      GdkEvent* event = gdk_event_new(GDK_MOTION_NOTIFY);
      event->motion.time = millis(input.time);
      event->motion.x = input.x;
      event->motion.y = input.y;
      event->motion.x_root = input.x;
      event->motion.y_root = input.y;
      event->motion.state = state;
      deliver(event, window, pointerDevice());
      break;
    }
    case WebPointerInput::Kind::press:
      // The state as X reports it, before the press. WebKit counts the
      // clicks of a quick series from the presses' times and places
      // itself; a 2- or 3-button press would count as one more.
      sendButton(window, GDK_BUTTON_PRESS, input, state & ~buttonMask(input.button));
      break;
    case WebPointerInput::Kind::release:
      // Before a release the button still counts as held: letting go of button 1 with no others
      // down sends GDK_BUTTON1_MASK, though input.buttons may already be 0.
      sendButton(window, GDK_BUTTON_RELEASE, input, state | buttonMask(input.button));
      break;
    case WebPointerInput::Kind::scroll: {
      GdkEvent* event = gdk_event_new(GDK_SCROLL);
      event->scroll.time = millis(input.time);
      event->scroll.x = input.x;
      event->scroll.y = input.y;
      event->scroll.x_root = input.x;
      event->scroll.y_root = input.y;
      event->scroll.state = state;
      // With the smooth direction the amount is carried by the two deltas.
      event->scroll.direction = GDK_SCROLL_SMOOTH;
      event->scroll.delta_x = input.scrollX;
      event->scroll.delta_y = input.scrollY;
      deliver(event, window, pointerDevice());
      break;
    }
  }
}

void sendKey(GtkWidget* toplevel, const WebKeyInput& input) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  const guint keyval = keyvalOf(input);
  if (window == nullptr || keyval == GDK_KEY_VoidSymbol) return;
  GdkEvent* event = gdk_event_new(input.down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.time = millis(input.time);
  event->key.state = stateOf(input.modifiers, 0);
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // Looks up a physical key that produces this keysym and takes the first match. Without one,
  // keycode and group keep the zeros gdk_event_new gave them.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  // g_unichar_to_utf8 writes at most 6 bytes and no terminator; the zero fill ends the string.
  gchar text[8] = {};
  const gunichar c = gdk_keyval_to_unicode(keyval);
  if (c >= 0x20 && c != 0x7f) g_unichar_to_utf8(c, text);
  // The event owns its string and gdk_event_free frees it, hence the heap copy.
  event->key.string = g_strdup(text);
  event->key.length = static_cast<gint>(std::char_traits<char>::length(text));
  // The keysyms from Shift_L to Hyper_R are contiguous: Shift, Control, the two locks, Meta, Alt,
  // Super and Hyper.
  event->key.is_modifier = (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R) ? 1 : 0;
  deliver(event, window, keyboardDevice());
}

void sendFocus(GtkWidget* toplevel, bool focused) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  // A focus change sent too early is lost, so it has to be sent again once the toplevel is
  // realized.
  if (window == nullptr) return;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.in = focused ? TRUE : FALSE;
  deliver(event, window, keyboardDevice());
}

WebKitInputMethodContext* newInputContext() {
  return WEBKIT_INPUT_METHOD_CONTEXT(g_object_new(kestrel_input_context_get_type(), nullptr));
}

void setTextInput(WebKitInputMethodContext* context, bool on) { asOurs(context)->textInput = on ? TRUE : FALSE; }

// Leaves the preedit as it is; composing text is cleared by a compose with an empty string.
void commit(WebKitInputMethodContext* context, const std::string& utf8) {
  g_signal_emit_by_name(context, "committed", utf8.c_str());
}

// Replaces the composing text and signals the change. Going from empty to "k" emits started and
// changed, "k" to "ka" only changed, and "ka" to empty changed and finished.
void compose(WebKitInputMethodContext* context, const std::string& utf8, int cursor) {
  KestrelInputContext* self = asOurs(context);
  // Read before the old text is freed. The new text and cursor are then stored ahead of the
  // signals, because a handler may call getPreedit at once.
  const bool was = self->preedit != nullptr && *self->preedit != '\0';
  g_free(self->preedit);
  self->preedit = g_strdup(utf8.c_str());
  self->cursor = static_cast<guint>(cursor);
  if (!was && !utf8.empty()) g_signal_emit_by_name(context, "preedit-started");
  g_signal_emit_by_name(context, "preedit-changed");
  if (was && utf8.empty()) g_signal_emit_by_name(context, "preedit-finished");
}

}  // namespace tk::gdk_input
