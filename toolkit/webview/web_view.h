// The platform web view: one controller per page, its navigation delegate,
// script channels, document-start user scripts, scripts run with and without
// a result, history, the title and a cookie manager, and the element that
// shows the page and takes its input.
//
// Controllers are used on the engine's UI thread only; every operation
// answers there as a future. The engine behind them (WebKitGTK in an
// offscreen GTK window on a GTK thread of its own, see webkit_view.h) is
// made by the engine's WebViewFactory, which tests may replace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/foundation/future.h"
#include "toolkit/widgets/framework.h"

namespace tk {

enum class ScriptMode { disabled, unrestricted };

struct WebRequest {
  std::string url;
  std::string method = "GET";
  // Names and values as given; a later equal name was already folded.
  std::vector<std::pair<std::string, std::string>> headers;
  // The body's bytes (POST); none for a request without one.
  std::optional<std::string> body;
};

// A page that could not be loaded, or a web process that went away.
struct WebResourceError {
  std::string url;
  std::string description;  // the engine's error text
  int code = 0;
  bool mainFrame = true;
};

struct WebCookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  // Seconds since the epoch; none for a session cookie.
  std::optional<double> expires;
  bool secure = false;
  bool httpOnly = false;
};

// The page's callbacks. Any may be empty. They run on the engine's thread.
struct NavigationDelegate {
  // Asked before every navigation the page is about to make; the future's
  // true lets it go, false prevents it. Empty: every navigation goes.
  std::function<Future<bool>(const std::string& url, bool mainFrame)> onNavigationRequest;
  std::function<void(const std::string& url)> onPageStarted;
  // Not called for a load that failed (onWebResourceError was).
  std::function<void(const std::string& url)> onPageFinished;
  std::function<void(int progress)> onProgress;  // 0 to 100
  std::function<void(const std::optional<std::string>& url)> onUrlChange;
  std::function<void(const WebResourceError& error)> onWebResourceError;
  // The web process stopped (crashed or killed). Every pending script and
  // cookie call of the controller has failed before this runs; the next
  // load starts a new process.
  std::function<void()> onProcessGone;
};

// The cursor the page asks for over the pointer's position.
enum class WebCursor { basic, click, text };

class WebViewController {
 public:
  virtual ~WebViewController() = default;

  // False when no engine could start (no display, engine failure): every
  // operation then fails and the view is an empty box; the owner shows a
  // face of its own.
  virtual bool available() const = 0;

  // Read at creation only; later calls change nothing on a live page.
  virtual void setScriptMode(ScriptMode mode) = 0;
  virtual Future<void> setNavigationDelegate(NavigationDelegate delegate) = 0;

  // A channel object `name` with postMessage(text) in every document of the
  // main frame (also the current one); messages arrive as texts.
  virtual Future<void> addScriptChannel(const std::string& name, std::function<void(const std::string&)> onMessage) = 0;
  virtual Future<bool> supportsDocumentStartScripts() = 0;
  // Adds a user script run at document start in the main frame; answers its id.
  virtual Future<std::string> addDocumentStartScript(const std::string& source) = 0;
  virtual Future<void> removeUserScript(const std::string& id) = 0;

  // Fails for a request the engine cannot make (a body other than form
  // pairs "a=1&b=2", which go through a one-off page that posts them).
  virtual Future<void> loadRequest(const WebRequest& request) = 0;
  virtual Future<void> loadHtmlString(const std::string& html, const std::optional<std::string>& baseUrl) = 0;
  // Shows an error page for a failed address; its own load reports nothing
  // to the delegate.
  virtual Future<void> showErrorPage(const std::string& html, const std::string& failedUrl) = 0;
  virtual Future<void> reload() = 0;
  virtual Future<void> stopLoading() = 0;
  virtual Future<void> goBack() = 0;
  virtual Future<void> goForward() = 0;
  virtual Future<bool> canGoBack() = 0;
  virtual Future<bool> canGoForward() = 0;
  virtual Future<std::optional<std::string>> currentUrl() = 0;
  virtual Future<std::optional<std::string>> title() = 0;

  // Scripts run in the main frame. A script that throws fails the future
  // with the exception's message.
  virtual Future<void> runJavaScript(const std::string& script) = 0;
  // The result as JSON text; none for undefined (and for values JSON
  // cannot write, such as functions).
  virtual Future<std::optional<std::string>> runJavaScriptReturningResult(const std::string& script) = 0;

  virtual Future<std::vector<WebCookie>> cookiesFor(const std::string& url) = 0;
  virtual Future<void> setCookie(const WebCookie& cookie) = 0;

  // The element that shows the page, sized by its parent; one per
  // controller, the same object on every call.
  virtual WidgetPtr view() = 0;

  // Installs an empty delegate (no page event reaches the owner any more)
  // and loads "about:blank"; the controller may be destroyed right after.
  virtual void release() = 0;

  // Test support: stops the web process as a crash would.
  virtual void terminateWebProcess() = 0;
};

// Keeps the web engine's data (cookies, caches, storage) in memory only, for
// the whole process; counts only when called before the first controller.
void useEphemeralWebData();

// The text escaped for HTML element content and attribute values.
std::string htmlEscaped(const std::string& text);

// Makes the controllers of one engine. The default one makes WebKitGTK
// controllers; a test may install its own for the engine.
class WebViewFactory {
 public:
  using Make = std::function<std::unique_ptr<WebViewController>()>;

  // The engine's factory (current engine context).
  static WebViewFactory& current();
  std::unique_ptr<WebViewController> create();
  void replace(Make make) { make_ = std::move(make); }
  void reset() { make_ = nullptr; }

 private:
  Make make_;
};

}  // namespace tk
