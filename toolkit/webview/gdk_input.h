// The element's input as GDK events for the offscreen web view, and the
// input method context that hands the toolkit's committed and composing
// text to the page. GTK thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "toolkit/webview/web_view_element.h"

namespace tk::gdk_input {

// Pointer events go to the web view's own GdkWindow.
void sendPointer(GtkWidget* webView, const WebPointerInput& input);
// Keys and focus changes go to the toplevel (offscreen) window.
void sendKey(GtkWidget* toplevel, const WebKeyInput& input);
void sendFocus(GtkWidget* toplevel, bool focused);

// An input method context of our own (a new reference). While text input is
// on, printable keys without Control or Alt are left to it: their text comes
// as committed text from the toolkit's text input, so it is typed once.
WebKitInputMethodContext* newInputContext();
void setTextInput(WebKitInputMethodContext* context, bool on);
void commit(WebKitInputMethodContext* context, const std::string& utf8);
void compose(WebKitInputMethodContext* context, const std::string& utf8, int cursor);

}  // namespace tk::gdk_input
