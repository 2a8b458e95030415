/*
 * Escapes text for HTML and decides which controller a page gets: the maker installed in the
 * engine's factory, or WebKit's when none is.
 */
#include "toolkit/webview/web_view.h"

#include "toolkit/embedder/engine.h"
#include "toolkit/webview/webkit_view.h"

namespace tk {

WebViewFactory& WebViewFactory::current() { return EngineContext::current().get<WebViewFactory>(); }

std::string htmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // A single pass over the input, so the ampersands it writes are not escaped again.
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::unique_ptr<WebViewController> WebViewFactory::create() {
  if (make_) return make_();
  return makeWebKitController();
}

}  // namespace tk
