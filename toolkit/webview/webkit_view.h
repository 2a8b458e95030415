// WebKitGTK controllers: each owns a WebKitWebView in a GtkOffscreenWindow
// of its own, made lazily on the GTK thread (gtk_thread.h) at its first
// operation, so that the script mode set before it counts. All views of the
// process share one web context (persistent data, or ephemeral after
// useEphemeralWebData()). Every operation posts its work to the GTK thread
// and answers on the controller's loop; a controller without an engine
// (no display) fails every operation and shows an empty box.
#pragma once

#include <memory>

#include "toolkit/webview/web_view.h"

namespace tk {

std::unique_ptr<WebViewController> makeWebKitController();

}  // namespace tk
