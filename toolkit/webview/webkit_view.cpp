/*
 * Runs a WebKitGTK page on the GTK thread and offers it to the engine thread as a controller made
 * of futures. Controller calls are posted to the page object, which alone touches the GTK and
 * WebKit objects; its answers and signals return through a mailbox, and an id finds the waiting
 * future. The page is created by the first call that needs it, so settings such as the script mode
 * must come earlier. Navigations are held open until the delegate answers, and loads of the
 * controller's own form and error pages are filtered out of what the delegate hears.
 */
#include "toolkit/webview/webkit_view.h"

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/log.h"
#include "toolkit/webview/gdk_input.h"
#include "toolkit/webview/gtk_thread.h"
#include "toolkit/webview/web_view_element.h"

namespace tk {

namespace {

// Read once, when webContext makes the context; a later change has no effect. Atomic because the
// setter and the GTK thread may be different threads.
std::atomic<bool> ephemeralData{false};

// ---------------------------------------------------------------- web context

bool bubblewrapRuns() {
  // Runs `true` inside a bubblewrap container with the root mounted read-only. This finds out both
  // that the program is installed and that the system lets it create a container, which its mere
  // presence would not show.
  gchar* argv[] = {const_cast<gchar*>("bwrap"), const_cast<gchar*>("--ro-bind"), const_cast<gchar*>("/"),
                   const_cast<gchar*>("/"),     const_cast<gchar*>("true"),      nullptr};
  gint status = 0;
  GError* error = nullptr;
  // The call blocks until the child ends; with both outputs discarded, only its status is of
  // interest.
  const gboolean spawned = g_spawn_sync(
      nullptr, argv, nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
      nullptr, nullptr, nullptr, &status, &error);
  if (error != nullptr) g_error_free(error);
  // `spawned` says only that the program was started; the wait status tells whether it exited with
  // 0.
  return spawned && g_spawn_check_wait_status(status, nullptr);
}

// The process's one web context (GTK thread), made on first use.
WebKitWebContext* webContext() {
  // The static's initialiser runs once, and the context is kept until the process ends. The
  // sandbox has to be chosen here because WebKit accepts the setting only before the first web
  // process exists.
  static WebKitWebContext* const context = [] {
    WebKitWebContext* c = ephemeralData ? webkit_web_context_new_ephemeral() : webkit_web_context_new();
    const bool sandbox = bubblewrapRuns();
    if (sandbox) webkit_web_context_set_sandbox_enabled(c, TRUE);
    logLine(std::string("[browser] web process sandbox ") + (sandbox ? "on" : "off"));
    // With this policy a bad certificate stops the load and arrives at Page::onTlsFailed.
    webkit_website_data_manager_set_tls_errors_policy(webkit_web_context_get_website_data_manager(c),
                                                      WEBKIT_TLS_ERRORS_POLICY_FAIL);
    return c;
  }();
  return context;
}

// The type the script message signal hands over: a JSCValue in newer
// builds, a WebKitJavascriptResult in older ones.
bool scriptMessagesAreValues() {
  // Asks the signal itself for its first parameter's type instead of relying on a version. The
  // static-scope flag can be mixed into the type value and must be masked off before comparing.
  // The answer is computed once and kept.
  static const bool values = [] {
    GSignalQuery query;
    g_signal_query(g_signal_lookup("script-message-received", WEBKIT_TYPE_USER_CONTENT_MANAGER), &query);
    return query.n_params > 0 && (query.param_types[0] & ~G_SIGNAL_TYPE_STATIC_SCOPE) == JSC_TYPE_VALUE;
  }();
  return values;
}

// A script that ran but whose value the engine cannot hand over (a
// function, a promise): no result rather than a failure.
bool unwritableResult(const GError* error) {
  // The error must not be null; callers test that first.
  return error->domain == WEBKIT_JAVASCRIPT_ERROR && error->code == WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT;
}

// Takes over the GLib string and frees it; null becomes an empty string.
std::string takeString(gchar* text) {
  std::string s = text != nullptr ? text : "";
  g_free(text);
  return s;
}

// Keeps null apart from an empty string and leaves the text with its owner.
std::optional<std::string> optionalString(const gchar* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// ---------------------------------------------------------------- form posts

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding: "a%20b+c" becomes "a b c". Any other raw byte, such as the brace that
// opens a JSON body, rejects the whole text, so only a real form passes.
std::optional<std::string> formDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both hex digits must lie inside the text: in "%4" i is 0 and 0 + 2 >= 2, so it is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hexValue(text[i + 1]);
      const int lo = hexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~' ||
               c == '*') {
      out += c;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// "a=1&b=2" as its pairs; none when the body is anything else.
std::optional<std::vector<std::pair<std::string, std::string>>> formPairs(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  // "a=1&b" gives (a, 1) and (b, ""). An empty body gives an empty list, which is still a form; a
  // single '&' at the end is accepted, but "a=1&&b=2" fails on its empty middle name.
  while (start < body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string_view part(body.data() + start, end - start);
    const std::size_t eq = part.find('=');
    // Without '=' eq is npos, and substr(0, npos) takes the whole part as the name.
    const auto name = formDecode(part.substr(0, eq));
    const auto value = formDecode(eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1));
    if (!name || !value || name->empty()) return std::nullopt;
    pairs.emplace_back(*name, *value);
    start = end + 1;
  }
  return pairs;
}

std::string formPostPage(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs) {
  // The page submits itself on load, which makes the web engine send the POST. URL, names and
  // values are escaped because they stand in quoted attributes, where a bare quote would end the
  // value early.
  std::string html =
      "<!DOCTYPE html><html><body onload=\"document.forms[0].submit()\"><form method=\"post\" action=\"" +
      htmlEscaped(url) + "\">";
  for (const auto& [name, value] : pairs) {
    html += "<input type=\"hidden\" name=\"" + htmlEscaped(name) + "\" value=\"" + htmlEscaped(value) + "\">";
  }
  return html + "</form></body></html>";
}

// The address a one-off form page loads at.
constexpr const char* kFormPageUrl = "about:blank";

// Defines window["name"] with a postMessage that passes everything on as a string, so
// onScriptMessage receives text whatever the page sends. The name is escaped because it is placed
// inside a script string literal.
std::string channelScript(const std::string& name) {
  const std::string quoted = takeString(g_strescape(name.c_str(), nullptr));
  return "window[\"" + quoted + "\"] = {postMessage: m => window.webkit.messageHandlers[\"" + quoted +
         "\"].postMessage(String(m))};";
}

class WebKitController;
using Box = Mailbox<WebKitController>;

// ---------------------------------------------------------------- answers

// Carries one operation's result from the GTK thread back to its future.
template <class T>
struct Answer {
  // An answer holds the mailbox and the operation's id, not the controller, so it can be copied
  // into C callbacks and finish late; an id that is no longer pending is ignored.
  std::shared_ptr<Box> box;
  std::uint64_t id = 0;

  // Making the parameter depend on U lets Answer<void> be instantiated, where a parameter of type
  // void would not compile.
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  void value(U v) const;
  void done() const requires std::is_void_v<T>;
  void error(std::string message) const;
};

// ---------------------------------------------------------------- the page (GTK thread)

class Page {
 public:
  // Only stores its arguments, since it runs on the engine thread; the GTK objects are made by
  // create() on the GTK thread and the accessors below return null until then.
  Page(std::shared_ptr<Box> box, std::shared_ptr<WebFrame> frame) : box_(std::move(box)), frame_(std::move(frame)) {}

  void create(ScriptMode mode);
  void destroy();

  WebKitWebView* view() const { return view_; }
  GtkWidget* window() const { return window_; }
  WebKitInputMethodContext* input() const { return input_; }

  void addChannel(const std::string& name);
  std::string addScript(const std::string& source);
  void removeScript(const std::string& id);
  void loadQuietly(const std::string& html, const std::string& url, bool alternate);
  void answerNavigation(std::uint64_t id, bool allow);
  void resize(int width, int height, double ratio);
  // A load is about to start: the view's address may move ahead of it.
  void expectLoad() { provisional_ = true; }

 private:
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors, gpointer self);
  static void onProgress(GObject*, GParamSpec*, gpointer self);
  static void onUri(GObject*, GParamSpec*, gpointer self);
  static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static void onMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self);
  static gboolean onDamage(GtkWidget* widget, GdkEventExpose* event, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, gpointer message, gpointer self);

  // Whether an event at this address belongs to a load kept from the delegate.
  bool quiet(const gchar* uri) const { return quietUrl_ && uri != nullptr && *quietUrl_ == uri; }
  std::string uri() const { return webkit_web_view_get_uri(view_) ? webkit_web_view_get_uri(view_) : ""; }
  void send(std::function<void(WebKitController&)> fn) const { box_->send(std::move(fn)); }

  // A navigation waiting for the delegate. It owns one reference to the WebKit decision, given up
  // in answerNavigation or destroy.
  struct Decision {
    WebKitPolicyDecision* decision;
    bool newWindow;
    std::string url;
  };
  // Ends a load kept from the delegate; false when the load is not one.
  bool endQuietLoad() {
    if (!loadQuiet_) return false;
    loadQuiet_ = false;
    quietUrl_.reset();
    return true;
  }

  std::shared_ptr<Box> box_;
  std::shared_ptr<WebFrame> frame_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitInputMethodContext* input_ = nullptr;
  std::map<std::uint64_t, Decision> decisions_;
  std::uint64_t nextDecision_ = 1;
  // One reference is held for each script, because WebKit removes a script by its pointer and the
  // caller knows only the id.
  std::map<std::string, WebKitUserScript*> scripts_;
  std::uint64_t nextScript_ = 1;
  // Names already registered with the content manager, so that adding a channel again does not
  // connect its signal twice.
  std::vector<std::string> channels_;
  // The one-off form page and error pages: their own navigation request
  // and load events are not the delegate's.
  std::optional<std::string> quietUrl_;
  // A quiet load is marked in two steps: loadQuietly sets this flag, and the next load to start
  // moves it into loadQuiet_, which lasts until that load finishes or fails.
  bool nextStartQuiet_ = false;
  bool loadQuiet_ = false;
  // The address of the navigation last let go, which the next load starts.
  std::optional<std::string> approved_;
  // WebKit sends a finished event after a failure as well; this keeps such a load from being
  // reported as finished.
  bool failed_ = false;
  // From a load's request to its commit the view's address names a page
  // that may never show (or be refused), so it is not reported.
  bool provisional_ = false;
  // The address last reported for the current load, told once.
  std::optional<std::string> reportedUri_;
  void reportUri(const gchar* uri);
};

// ---------------------------------------------------------------- the controller (engine thread)

class WebKitController final : public WebViewController, public WebPageInput {
 public:
  // Without a GTK thread box_ and page_ stay null and failure_ holds the reason; ask then fails
  // every operation. The widget is made either way and simply has no page to send input to.
  WebKitController() {
    GtkThread& gtk = GtkThread::instance();
    if (!gtk.available()) {
      failure_ = gtk.failure();
    } else {
      box_ = std::make_shared<Box>(Loop::current(), *this);
      link_->page = this;
      page_ = std::make_shared<Page>(box_, link_->frame);
    }
    view_ = makeWebViewElement(link_);
  }

  ~WebKitController() override {
    // The order matters: the element stops calling in, then the mailbox is closed to answers from
    // the GTK thread, and only then are the waiting futures failed.
    link_->page = nullptr;
    if (box_) box_->close();
    // The map is emptied before any failure handler runs, so a handler cannot change the map being
    // walked.
    for (auto& [id, pending] : std::exchange(pending_, {})) {
      pending.fail(std::make_exception_ptr(StateError("the web view was destroyed")));
    }
    if (page_ && created_) {
      // The GTK objects must be torn down on their own thread. The task takes over this reference,
      // so the Page lives until destroy() has run; tasks posted earlier hold references of their
      // own.
      GtkThread::instance().post([page = std::move(page_)] { page->destroy(); });
    }
  }

  bool available() const override { return failure_.empty(); }
  // Takes effect only before the page is created, since ensurePage passes the mode along once.
  void setScriptMode(ScriptMode mode) override { mode_ = mode; }

  Future<void> setNavigationDelegate(NavigationDelegate delegate) override {
    if (!available()) return unavailable<void>();
    delegate_ = std::move(delegate);
    return Future<void>::ready();
  }

  Future<void> addScriptChannel(const std::string& name, std::function<void(const std::string&)> onMessage) override {
    if (!available()) return unavailable<void>();
    // The handler is stored before the channel is registered, so the first message finds it. A
    // second call with the same name replaces the handler.
    channels_[name] = std::move(onMessage);
    return ask<void>(false, [name](Page& page, Answer<void> answer) {
      page.addChannel(name);
      answer.done();
    });
  }

  Future<bool> supportsDocumentStartScripts() override {
    if (!available()) return unavailable<bool>();
    return Future<bool>::value(true);
  }

  Future<std::string> addDocumentStartScript(const std::string& source) override {
    return ask<std::string>(false,
                            [source](Page& page, Answer<std::string> answer) { answer.value(page.addScript(source)); });
  }

  Future<void> removeUserScript(const std::string& id) override {
    return ask<void>(false, [id](Page& page, Answer<void> answer) {
      page.removeScript(id);
      answer.done();
    });
  }

  Future<void> loadRequest(const WebRequest& request) override {
    if (!available()) return unavailable<void>();
    const bool post = request.method == "POST";
    if (post || request.body) {
      // A POST counts as sendable when its body is a form; a missing body is an empty form and
      // sends no fields. A body on any other method has no form to travel in and is refused.
      const auto pairs = post ? formPairs(request.body.value_or("")) : std::nullopt;
      if (!pairs) {
        return Future<void>::failed(
            std::make_exception_ptr(ArgumentError("the web engine cannot send this request body")));
      }
      const std::string html = formPostPage(request.url, *pairs);
      return ask<void>(false, [html](Page& page, Answer<void> answer) {
        page.loadQuietly(html, kFormPageUrl, false);
        answer.done();
      });
    }
    // The request is copied into the task because it runs later, on the GTK thread, when the
    // caller's object may be gone.
    return ask<void>(false, [request](Page& page, Answer<void> answer) {
      WebKitURIRequest* r = webkit_uri_request_new(request.url.c_str());
      // WebKit gives no headers for a request that is not HTTP. Replacing, not appending, lets the
      // given value win over one already there.
      if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r)) {
        for (const auto& [name, value] : request.headers) {
          soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
      }
      // Must come before the load call, which can change the view's address at once; onUri would
      // otherwise report an address that has not been approved or committed.
      page.expectLoad();
      webkit_web_view_load_request(page.view(), r);
      g_object_unref(r);
      answer.done();
    });
  }

  Future<void> loadHtmlString(const std::string& html, const std::optional<std::string>& baseUrl) override {
    return ask<void>(false, [html, baseUrl](Page& page, Answer<void> answer) {
      page.expectLoad();
      // Without a base address a null pointer is passed, and WebKit then uses about:blank.
      webkit_web_view_load_html(page.view(), html.c_str(), baseUrl ? baseUrl->c_str() : nullptr);
      answer.done();
    });
  }

  Future<void> showErrorPage(const std::string& html, const std::string& failedUrl) override {
    return ask<void>(false, [html, failedUrl](Page& page, Answer<void> answer) {
      page.loadQuietly(html, failedUrl, true);
      answer.done();
    });
  }

  Future<void> reload() override {
    return loadCall([](WebKitWebView* v) { webkit_web_view_reload(v); });
  }
  Future<void> stopLoading() override {
    // Stopping starts no load, so this goes through viewCall and leaves the provisional mark
    // alone, unlike reload, back and forward.
    return viewCall([](WebKitWebView* v) { webkit_web_view_stop_loading(v); });
  }
  Future<void> goBack() override {
    return loadCall([](WebKitWebView* v) { webkit_web_view_go_back(v); });
  }
  Future<void> goForward() override {
    return loadCall([](WebKitWebView* v) { webkit_web_view_go_forward(v); });
  }

  Future<bool> canGoBack() override {
    return ask<bool>(false, [](Page& page, Answer<bool> a) { a.value(webkit_web_view_can_go_back(page.view()) != 0); });
  }
  Future<bool> canGoForward() override {
    return ask<bool>(false,
                     [](Page& page, Answer<bool> a) { a.value(webkit_web_view_can_go_forward(page.view()) != 0); });
  }
  Future<std::optional<std::string>> currentUrl() override {
    return ask<std::optional<std::string>>(false, [](Page& page, Answer<std::optional<std::string>> a) {
      a.value(optionalString(webkit_web_view_get_uri(page.view())));
    });
  }
  Future<std::optional<std::string>> title() override {
    return ask<std::optional<std::string>>(false, [](Page& page, Answer<std::optional<std::string>> a) {
      a.value(optionalString(webkit_web_view_get_title(page.view())));
    });
  }

  Future<void> runJavaScript(const std::string& script) override {
    // Marked as a script operation: if the web process stops, its answer might not come, and
    // processGone fails it instead.
    return ask<void>(true, [script](Page& page, Answer<void> answer) {
      evaluate(page, script, [answer](JSCValue*, GError* error) {
        if (error != nullptr && !unwritableResult(error)) return answer.error(error->message);
        answer.done();
      });
    });
  }

  Future<std::optional<std::string>> runJavaScriptReturningResult(const std::string& script) override {
    using Result = std::optional<std::string>;
    return ask<Result>(true, [script](Page& page, Answer<Result> answer) {
      evaluate(page, script, [answer](JSCValue* value, GError* error) {
        // Undefined, a missing value, a value without a JSON form and a result WebKit cannot hand
        // over all become "no result". Anything else is JSON text: 1 + 1 gives 2, and a string
        // keeps its quotes.
        if (error != nullptr && unwritableResult(error)) return answer.value(Result());
        if (error != nullptr) return answer.error(error->message);
        if (value == nullptr || jsc_value_is_undefined(value)) return answer.value(Result());
        gchar* json = jsc_value_to_json(value, 0);
        if (json == nullptr) return answer.value(Result());
        answer.value(Result(takeString(json)));
      });
    });
  }

  Future<std::vector<WebCookie>> cookiesFor(const std::string& url) override {
    using Cookies = std::vector<WebCookie>;
    return ask<Cookies>(true, [url](Page&, Answer<Cookies> answer) {
      // The C callback takes one plain pointer, so a copy of the answer travels on the heap. The
      // unique_ptr in the callback frees it on both ways out.
      auto* held = new Answer<Cookies>(answer);
      webkit_cookie_manager_get_cookies(
          webkit_web_context_get_cookie_manager(webContext()), url.c_str(), nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Answer<Cookies>> a(static_cast<Answer<Cookies>*>(data));
            GError* error = nullptr;
            GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
            if (error != nullptr) {
              a->error(error->message);
              g_error_free(error);
              return;
            }
            Cookies cookies;
            for (GList* l = list; l != nullptr; l = l->next)
              cookies.push_back(cookieOf(static_cast<SoupCookie*>(l->data)));
            // The finish call hands over the list and its cookies; cookieOf has copied the
            // strings, so both can be freed here.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            a->value(std::move(cookies));
          },
          held);
    });
  }

  Future<void> setCookie(const WebCookie& cookie) override {
    return ask<void>(true, [cookie](Page&, Answer<void> answer) {
      // A maximum age of -1 makes a session cookie, which it stays unless an expiry is set below.
      // An empty path becomes "/".
      SoupCookie* c = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                      cookie.path.empty() ? "/" : cookie.path.c_str(), -1);
      if (cookie.expires) {
        // The expiry is given in seconds since 1970 and rounded to whole ones, so 1.6 becomes 2.
        GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(std::llround(*cookie.expires)));
        soup_cookie_set_expires(c, expires);
        g_date_time_unref(expires);
      }
      soup_cookie_set_secure(c, cookie.secure);
      soup_cookie_set_http_only(c, cookie.httpOnly);
      webkit_cookie_manager_add_cookie(
          webkit_web_context_get_cookie_manager(webContext()), c, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Answer<void>> a(static_cast<Answer<void>*>(data));
            GError* error = nullptr;
            if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error)) {
              // The call can fail without filling in an error, hence the fallback text.
              a->error(error != nullptr ? error->message : "the cookie was not set");
              if (error != nullptr) g_error_free(error);
              return;
            }
            a->done();
          },
          new Answer<void>(answer));
      soup_cookie_free(c);
    });
  }

  WidgetPtr view() override { return view_; }

  void release() override {
    // The delegate goes first: the blank page loaded next is then neither put to it nor reported,
    // and navigationRequested allows a load when no handler is set.
    delegate_ = {};
    // post() would create the page; there is no point in that just to empty it.
    if (!created_) return;
    post([](Page& page) { webkit_web_view_load_uri(page.view(), "about:blank"); });
  }

  void terminateWebProcess() override {
    if (!created_) return;
    post([](Page& page) { webkit_web_view_terminate_web_process(page.view()); });
  }

  // --- WebPageInput (from the element)
  void resizePage(int width, int height, double ratio) override {
    // The first layout of the element usually gets here before any load and then creates the page
    // through post().
    post([width, height, ratio](Page& page) { page.resize(width, height, ratio); });
  }
  void pointer(const WebPointerInput& input) override {
    post([input](Page& page) { gdk_input::sendPointer(GTK_WIDGET(page.view()), input); });
  }
  void key(const WebKeyInput& input) override {
    post([input](Page& page) { gdk_input::sendKey(page.window(), input); });
  }
  // On gaining focus the view becomes the window's focus widget before the window is told it has
  // the focus. Text input is switched in both directions.
  void focus(bool focused) override {
    post([focused](Page& page) {
      gdk_input::setTextInput(page.input(), focused);
      if (focused) gtk_widget_grab_focus(GTK_WIDGET(page.view()));
      gdk_input::sendFocus(page.window(), focused);
    });
  }
  void commitText(const std::string& utf8) override {
    post([utf8](Page& page) { gdk_input::commit(page.input(), utf8); });
  }
  void composeText(const std::string& utf8, int cursor) override {
    post([utf8, cursor](Page& page) { gdk_input::compose(page.input(), utf8, cursor); });
  }

  // --- from the page (GTK thread, through the mailbox)
  template <class T>
  void settle(std::uint64_t id, T value) {
    // T must be the type that ask was called with, because take casts the stored pointer back
    // without a check.
    if (const auto completer = take<T>(id)) completer->complete(std::move(value));
  }
  void settleVoid(std::uint64_t id) {
    if (const auto completer = take<void>(id)) completer->complete();
  }
  void failPending(std::uint64_t id, const std::string& message) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return;
    // The handler is moved out and the entry erased before the call: completing a future can run
    // code that starts another operation, and this one must not be found again.
    const auto fail = std::move(it->second.fail);
    pending_.erase(it);
    fail(std::make_exception_ptr(StateError(message)));
  }

  // WebKit holds the navigation until answerNavigation is called with this id, so each path has to
  // answer. No handler means yes; a handler that throws, or a future that ends in an error, means
  // no.
  void navigationRequested(std::uint64_t id, const std::string& url, bool mainFrame) {
    if (!delegate_.onNavigationRequest) return answerNavigation(id, true);
    Future<bool> decided;
    try {
      decided = delegate_.onNavigationRequest(url, mainFrame);
    } catch (...) {
      return answerNavigation(id, false);
    }
    // The delegate may take its time, and the callback captures this, so it is tied to the
    // controller's lifetime through life_.
    decided.onComplete(
        life_.guard([this, id, decided] { answerNavigation(id, !decided.hasError() && decided.get()); }));
  }
  void pageStarted(const std::string& url) {
    if (delegate_.onPageStarted) delegate_.onPageStarted(url);
  }
  void pageFinished(const std::string& url) {
    if (delegate_.onPageFinished) delegate_.onPageFinished(url);
  }
  void progress(int value) {
    if (delegate_.onProgress) delegate_.onProgress(value);
  }
  void urlChanged(const std::optional<std::string>& url) {
    if (delegate_.onUrlChange) delegate_.onUrlChange(url);
  }
  void resourceError(const WebResourceError& error) {
    if (delegate_.onWebResourceError) delegate_.onWebResourceError(error);
  }
  void processGone() {
    // Only script operations are failed here; the others are answered on the GTK thread without
    // the web process. The handlers are gathered first and run after the loop, as they may start
    // new operations and change the map. The delegate is told last.
    std::vector<std::function<void(std::exception_ptr)>> failing;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->second.script) {
        failing.push_back(std::move(it->second.fail));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    for (auto& fail : failing) fail(std::make_exception_ptr(StateError("web process stopped")));
    if (delegate_.onProcessGone) delegate_.onProcessGone();
  }
  void channelMessage(const std::string& name, const std::string& text) {
    const auto it = channels_.find(name);
    if (it != channels_.end() && it->second) it->second(text);
  }
  WebViewLink& link() { return *link_; }

 private:
  // One operation under way. The completer is stored without its type so that one map serves every
  // result; `fail` keeps the typed completer and works without knowing T.
  struct Pending {
    bool script = false;  // fails when the web process stops
    std::shared_ptr<void> completer;
    std::function<void(std::exception_ptr)> fail;
  };

  // The completer of a pending operation, no longer pending; null when it
  // ended already (the web process stopped first).
  template <class T>
  std::shared_ptr<Completer<T>> take(std::uint64_t id) {
    const auto it = pending_.find(id);
    if (it == pending_.end()) return nullptr;
    auto completer = std::static_pointer_cast<Completer<T>>(it->second.completer);
    pending_.erase(it);
    return completer;
  }

  template <class T>
  Future<T> unavailable() const {
    return Future<T>::failed(std::make_exception_ptr(StateError("the web engine is not available: " + failure_)));
  }

  void ensurePage() {
    // Creation waits for the first use, so that a controller that is never used starts no web
    // process. The flag is set when the task is posted, not when it has run, so a second call
    // cannot post it again.
    if (created_) return;
    created_ = true;
    GtkThread::instance().post([page = page_, mode = mode_] { page->create(mode); });
  }

  void post(std::function<void(Page&)> fn) {
    ensurePage();
    // The task holds a shared reference, so the Page object outlives the controller for as long as
    // tasks are queued.
    GtkThread::instance().post([page = page_, fn = std::move(fn)] { fn(*page); });
  }

  // The path of most calls: an entry goes into pending_ under a new id, the operation runs on the
  // GTK thread, and its Answer comes back through the mailbox to settle, settleVoid or
  // failPending. The operation must answer exactly once, or the future waits until the controller
  // is destroyed.
  template <class T>
  Future<T> ask(bool script, std::function<void(Page&, Answer<T>)> op) {
    if (!available()) return unavailable<T>();
    auto completer = std::make_shared<Completer<T>>();
    const std::uint64_t id = nextId_++;
    pending_[id] = Pending{script, completer, [completer](std::exception_ptr e) { completer->completeError(e); }};
    Answer<T> answer{box_, id};
    post([op = std::move(op), answer](Page& page) { op(page, answer); });
    return completer->future();
  }

  Future<void> viewCall(std::function<void(WebKitWebView*)> fn) {
    return ask<void>(false, [fn = std::move(fn)](Page& page, Answer<void> answer) {
      fn(page.view());
      answer.done();
    });
  }

  Future<void> loadCall(std::function<void(WebKitWebView*)> fn) {
    return ask<void>(false, [fn = std::move(fn)](Page& page, Answer<void> answer) {
      page.expectLoad();
      fn(page.view());
      answer.done();
    });
  }

  void answerNavigation(std::uint64_t id, bool allow) {
    // Goes to the GTK thread without ensurePage, since an id can only come from a page that
    // already exists.
    GtkThread::instance().post([page = page_, id, allow] { page->answerNavigation(id, allow); });
  }

  using Evaluated = std::function<void(JSCValue*, GError*)>;
  // `done` gets either a value or an error, the other being null; both null is possible too. It
  // runs on the GTK thread and must not keep either pointer, as both are released after it
  // returns.
  static void evaluate(Page& page, const std::string& script, Evaluated done) {
    webkit_web_view_evaluate_javascript(
        page.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          const std::unique_ptr<Evaluated> callback(static_cast<Evaluated*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (error != nullptr) {
            // A web process that stops fails its scripts just before it
            // tells of its end, in the same turn: the error waits a turn so
            // that the end comes first and the script fails for it.
            GtkThread::instance().post([done = std::move(*callback), error] {
              // The error is freed only after the callback, which reads its message.
              done(nullptr, error);
              g_error_free(error);
            });
            return;
          }
          (*callback)(value, nullptr);
          if (value != nullptr) g_object_unref(value);
        },
        new Evaluated(std::move(done)));
  }

  static WebCookie cookieOf(SoupCookie* c) {
    WebCookie cookie;
    cookie.name = soup_cookie_get_name(c);
    cookie.value = soup_cookie_get_value(c);
    cookie.domain = soup_cookie_get_domain(c);
    cookie.path = soup_cookie_get_path(c);
    // A session cookie has no expiry, and the field then stays empty.
    if (GDateTime* expires = soup_cookie_get_expires(c))
      cookie.expires = static_cast<double>(g_date_time_to_unix(expires));
    cookie.secure = soup_cookie_get_secure(c) != 0;
    cookie.httpOnly = soup_cookie_get_http_only(c) != 0;
    return cookie;
  }

  // Empty means that the engine is available; available() tests nothing else.
  std::string failure_;
  std::shared_ptr<WebViewLink> link_ = std::make_shared<WebViewLink>();
  WidgetPtr view_;
  std::shared_ptr<Box> box_;
  std::shared_ptr<Page> page_;
  // Whether creation has been posted; release, terminateWebProcess and the destructor use it to
  // avoid work on a page that was not made.
  bool created_ = false;
  ScriptMode mode_ = ScriptMode::unrestricted;
  NavigationDelegate delegate_;
  std::map<std::string, std::function<void(const std::string&)>> channels_;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t nextId_ = 1;
  // Declared last and so destroyed first, before the delegate and the maps that guarded callbacks
  // would use.
  Lifetime life_;
};

template <class T>
template <class U, class>
void Answer<T>::value(U v) const {
  // The lambda is mutable so that the value can be moved on into settle instead of copied.
  box->send([id = id, v = std::move(v)](WebKitController& c) mutable { c.settle<T>(id, std::move(v)); });
}

template <class T>
void Answer<T>::done() const requires std::is_void_v<T> {
  box->send([id = id](WebKitController& c) { c.settleVoid(id); });
}

template <class T>
void Answer<T>::error(std::string message) const {
  box->send([id = id, message = std::move(message)](WebKitController& c) { c.failPending(id, message); });
}

// ---------------------------------------------------------------- page

Page* self(gpointer data) { return static_cast<Page*>(data); }

// Runs on the GTK thread before any other task that uses the view, because ensurePage posts it
// ahead of them.
void Page::create(ScriptMode mode) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(settings, mode == ScriptMode::unrestricted);
  content_ = webkit_user_content_manager_new();
  // Built by g_object_new because the context and the content manager can be set only at
  // construction.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webContext(), "settings", settings,
                                       "user-content-manager", content_, nullptr));
  // The view keeps its own reference to the settings. The references to content_ and input_ are
  // kept until destroy.
  g_object_unref(settings);
  input_ = gdk_input::newInputContext();
  webkit_web_view_set_input_method_context(view_, input_);
  window_ = gtk_offscreen_window_new();
  // Focus changes would otherwise ask the display for the modifiers held
  // over this window, which has no X window behind it.
  gtk_window_set_mnemonic_modifier(GTK_WINDOW(window_), static_cast<GdkModifierType>(0));
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  // A placeholder size, in force until the element's first layout calls resize.
  gtk_widget_set_size_request(GTK_WIDGET(view_), 1, 1);
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));

  // The handlers receive this as a bare pointer, so destroy must disconnect them before the Page
  // goes away.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), this);
  g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
  g_signal_connect(view_, "notify::uri", G_CALLBACK(onUri), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onTerminated), this);
  g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(onMouseTarget), this);
  g_signal_connect(window_, "damage-event", G_CALLBACK(onDamage), this);
}

void Page::destroy() {
  // Null means that create never ran or that destroy has run already.
  if (view_ == nullptr) return;
  // Disconnecting comes first: ignoring decisions and destroying the window can emit signals,
  // which would call back into a half-closed page.
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  for (auto& [id, d] : decisions_) {
    // A decision still waiting for the delegate is refused before its reference is dropped; its
    // late answer finds no entry and does nothing.
    webkit_policy_decision_ignore(d.decision);
    g_object_unref(d.decision);
  }
  decisions_.clear();
  for (auto& [id, script] : scripts_) webkit_user_script_unref(script);
  scripts_.clear();
  // Destroys the view along with the window that contains it; the two objects below have
  // references of their own to give up.
  gtk_widget_destroy(window_);
  g_object_unref(content_);
  g_object_unref(input_);
  view_ = nullptr;
}

void Page::addChannel(const std::string& name) {
  if (std::find(channels_.begin(), channels_.end(), name) == channels_.end()) {
    channels_.push_back(name);
    // Connected before the handler is registered, so that no message can arrive unheard. The name
    // is the signal's detail, which onScriptMessage reads back.
    g_signal_connect(content_, ("script-message-received::" + name).c_str(), G_CALLBACK(onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler(content_, name.c_str());
    WebKitUserScript* script = webkit_user_script_new(channelScript(name).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    // The manager holds its own reference. Channel scripts have no removal, so none is kept here.
    webkit_user_script_unref(script);
  }
  const std::string source = channelScript(name);
  // The start script reaches only documents loaded from now on; running the same source here gives
  // the channel to the document already showing.
  webkit_web_view_evaluate_javascript(view_, source.c_str(), static_cast<gssize>(source.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

std::string Page::addScript(const std::string& source) {
  const std::string id = "script-" + std::to_string(nextScript_++);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  // The reference from creation is kept for removeScript. The ids count up as "script-1",
  // "script-2" and are not reused.
  scripts_[id] = script;
  return id;
}

void Page::removeScript(const std::string& id) {
  const auto it = scripts_.find(id);
  // An unknown or already removed id is ignored, and the caller's future still completes.
  if (it == scripts_.end()) return;
  webkit_user_content_manager_remove_script(content_, it->second);
  webkit_user_script_unref(it->second);
  scripts_.erase(it);
}

void Page::loadQuietly(const std::string& html, const std::string& url, bool alternate) {
  // All three marks are set before the load, as its policy request, address change and progress
  // can reach the handlers before the load has started.
  quietUrl_ = url;
  nextStartQuiet_ = true;
  provisional_ = true;
  // An alternate page shows the HTML under the given address, so the view keeps naming the page
  // that failed. The other form loads with no base, at about:blank, which must match the `url`
  // passed in for quiet() to recognise it.
  if (alternate) {
    webkit_web_view_load_alternate_html(view_, html.c_str(), url.c_str(), nullptr);
  } else {
    webkit_web_view_load_html(view_, html.c_str(), nullptr);
  }
}

void Page::answerNavigation(std::uint64_t id, bool allow) {
  const auto it = decisions_.find(id);
  // The id may be gone because destroy has refused everything.
  if (it == decisions_.end()) return;
  const Decision d = it->second;
  decisions_.erase(it);
  if (!allow) {
    // The view's address goes back to the page that stays.
    provisional_ = false;
    webkit_policy_decision_ignore(d.decision);
  } else if (d.newWindow) {
    // New windows open in this view.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d.decision));
    // The request belongs to the action, and that to the decision, so it gets a reference of its
    // own before the decision is ignored. Loading it asks for a policy again, this time as an
    // ordinary navigation.
    WebKitURIRequest* request = WEBKIT_URI_REQUEST(g_object_ref(webkit_navigation_action_get_request(action)));
    webkit_policy_decision_ignore(d.decision);
    provisional_ = true;
    if (view_ != nullptr) webkit_web_view_load_request(view_, request);
    g_object_unref(request);
  } else {
    provisional_ = true;
    // Remembered because at the start of the load the view may still give the earlier address;
    // pageStarted reports this one.
    approved_ = d.url;
    webkit_policy_decision_use(d.decision);
  }
  // Gives back the reference taken in onDecidePolicy, whichever way the decision went.
  g_object_unref(d.decision);
}

void Page::reportUri(const gchar* uri) {
  std::optional<std::string> url = optionalString(uri);
  // The commit and the address signal can both bring the same address; only the first is passed
  // on.
  if (url == reportedUri_) return;
  reportedUri_ = url;
  send([url = std::move(url)](WebKitController& c) { c.urlChanged(url); });
}

void Page::resize(int width, int height, double ratio) {
  // Sizes are device pixels, and the zoom brings the content back to logical size: a 400 x 300 box
  // at ratio 2 gives an 800 x 600 view at zoom 2, which lays out 400 units wide.
  gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
  webkit_web_view_set_zoom_level(view_, ratio);
}

gboolean Page::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                              gpointer data) {
  Page& page = *self(data);
  // FALSE leaves responses to WebKit's default handling; only navigations and new windows are put
  // to the delegate.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The controller's own page is let through without asking. The POST its form then submits goes
  // to a different address and is asked about like any navigation.
  if (page.quiet(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  const std::uint64_t id = page.nextDecision_++;
  const std::string url = uri != nullptr ? uri : "";
  // The extra reference keeps the decision alive after the handler returns, and TRUE tells WebKit
  // that it is being handled. The load stands still until answerNavigation uses or ignores it.
  page.decisions_[id] = {WEBKIT_POLICY_DECISION(g_object_ref(decision)),
                         type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION, url};
  page.send([id, url](WebKitController& c) { c.navigationRequested(id, url, true); });
  return TRUE;
}

void Page::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  Page& page = *self(data);
  if (event == WEBKIT_LOAD_STARTED) {
    // Both one-time marks are consumed here, even for a quiet load, so that neither carries over
    // to a later load.
    page.loadQuiet_ = std::exchange(page.nextStartQuiet_, false);
    // The view's address still names the page before this one here.
    const std::string uri = std::exchange(page.approved_, std::nullopt).value_or(page.uri());
    if (page.loadQuiet_) return;
    page.failed_ = false;
    page.send([uri](WebKitController& c) { c.pageStarted(uri); });
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    page.provisional_ = false;
    if (page.loadQuiet_) return;
    // Forgetting the last address makes each committed load report its own once, even when it is a
    // reload of the same one.
    page.reportedUri_.reset();
    page.reportUri(webkit_web_view_get_uri(page.view_));
  } else if (event == WEBKIT_LOAD_FINISHED) {
    page.provisional_ = false;
    page.approved_.reset();
    // endQuietLoad comes first because it also clears the quiet marks, which has to happen whether
    // or not the load failed.
    if (page.endQuietLoad() || page.failed_) return;
    page.send([uri = page.uri()](WebKitController& c) { c.pageFinished(uri); });
  }
}

gboolean Page::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  Page& page = *self(data);
  page.failed_ = true;
  page.provisional_ = false;
  // TRUE stops WebKit from putting up its own error page.
  if (page.endQuietLoad()) return TRUE;
  // A load interrupted by a policy choice, as when a navigation is refused, is an intended outcome
  // and not reported as an error.
  if (error->domain == WEBKIT_POLICY_ERROR &&
      error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) {
    return TRUE;
  }
  WebResourceError failure{uri != nullptr ? uri : "", error->message, error->code, true};
  page.send([failure](WebKitController& c) { c.resourceError(failure); });
  return TRUE;
}

gboolean Page::onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags errors, gpointer data) {
  Page& page = *self(data);
  page.failed_ = true;
  // The certificate flags travel as the error code. TRUE marks the failure as handled, so WebKit
  // does not also emit load-failed for it and the error is told once.
  WebResourceError failure{uri != nullptr ? uri : "", "the server's TLS certificate is not trusted",
                           static_cast<int>(errors), true};
  page.send([failure](WebKitController& c) { c.resourceError(failure); });
  return TRUE;
}

void Page::onProgress(GObject*, GParamSpec*, gpointer data) {
  Page& page = *self(data);
  // Progress can change before the quiet load has started, so the mark that is still waiting
  // counts as well.
  if (page.loadQuiet_ || page.nextStartQuiet_) return;
  // Becomes a whole percentage: 0.256 gives 26.
  const int value = static_cast<int>(
      std::lround(std::clamp(webkit_web_view_get_estimated_load_progress(page.view_), 0.0, 1.0) * 100));
  page.send([value](WebKitController& c) { c.progress(value); });
}

void Page::onUri(GObject*, GParamSpec*, gpointer data) {
  Page& page = *self(data);
  const gchar* uri = webkit_web_view_get_uri(page.view_);
  // What gets past this is mostly a change within the shown document, such as a fragment or a
  // history entry pushed by a script; addresses of real loads are reported at commit.
  if (page.provisional_ || page.quiet(uri)) return;
  page.reportUri(uri);
}

void Page::onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  // Scripts the stopped process failed report their errors a turn later, so processGone is queued
  // ahead of them and fails those operations itself.
  self(data)->send([](WebKitController& c) { c.processGone(); });
}

void Page::onMouseTarget(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer data) {
  WebCursor cursor = WebCursor::basic;
  // A link wins over editable text when the pointer is over both. Repeated values are harmless,
  // since WebViewLink::setCursor ignores an unchanged cursor.
  if (webkit_hit_test_result_context_is_link(hit)) {
    cursor = WebCursor::click;
  } else if (webkit_hit_test_result_context_is_editable(hit)) {
    cursor = WebCursor::text;
  }
  self(data)->send([cursor](WebKitController& c) { c.link().setCursor(cursor); });
}

gboolean Page::onDamage(GtkWidget* widget, GdkEventExpose* event, gpointer data) {
  Page& page = *self(data);
  // The surface belongs to the window and is read only during this call; copyFrom takes what it
  // needs before returning.
  cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(widget));
  if (surface == nullptr) return FALSE;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  if (width <= 0 || height <= 0) return FALSE;
  // The message is sent only when no repaint is waiting, so a burst of damage does not fill the
  // mailbox; the later damage is drawn by the repaint already asked for.
  if (page.frame_->copyFrom(surface, width, height, event->region)) {
    page.send([](WebKitController& c) { c.link().repaint(); });
  }
  return FALSE;
}

void Page::onScriptMessage(WebKitUserContentManager*, gpointer message, gpointer data) {
  Page& page = *self(data);
  JSCValue* value = nullptr;
  // In both forms the value is borrowed from the signal and must not be released here; only the
  // string made from it is owned.
  if (scriptMessagesAreValues()) {
    value = JSC_VALUE(message);
  } else {
    value = webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(message));
  }
  std::string name;
  const std::string text = takeString(jsc_value_to_string(value));
  // The channel's name is the signal's detail.
  GSignalInvocationHint* hint = g_signal_get_invocation_hint(page.content_);
  // The detail is the part after "::", so "script-message-received::App" gives "App", the key
  // under which the controller stored the handler.
  if (hint != nullptr) name = g_quark_to_string(hint->detail);
  page.send([name, text](WebKitController& c) { c.channelMessage(name, text); });
}

}  // namespace

// Has to be called before the first page is created, because the context reads the flag only then.
void useEphemeralWebData() { ephemeralData = true; }

std::unique_ptr<WebViewController> makeWebKitController() { return std::make_unique<WebKitController>(); }

}  // namespace tk
