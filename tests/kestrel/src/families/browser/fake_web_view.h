// A web view controller for the Browser's rule tests: it records every call
// in a log that outlives it, lets the test fire the navigation delegate's
// callbacks and the page's channel messages, and answers the futures of
// script and cookie calls when the test says. runJavaScript answers at once
// unless holdScripts is set; runJavaScriptReturningResult, cookiesFor and
// setCookie wait for the test. terminateWebProcess fails every pending call
// before it tells the delegate, as the platform's controller does.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/webview/web_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel::testing {

struct FakeWebLog {
  struct Script {
    std::string source;
    bool returnsResult = false;
    tk::Completer<void> done;
    tk::Completer<std::optional<std::string>> result;
  };
  struct CookieRead {
    std::string url;
    tk::Completer<std::vector<tk::WebCookie>> done;
  };
  struct CookieWrite {
    tk::WebCookie cookie;
    tk::Completer<void> done;
  };

  // Set by the test before the controller is made.
  bool available = true;
  bool holdScripts = false;
  // Makes loadRequest fail with this text.
  std::optional<std::string> loadError;
  bool canGoBack = false;
  bool canGoForward = false;
  std::optional<std::string> title;

  // What the controller was asked.
  std::vector<std::string> calls;  // names, in order
  std::optional<tk::ScriptMode> scriptMode;
  tk::NavigationDelegate delegate;
  std::map<std::string, std::function<void(const std::string&)>> channels;
  std::vector<std::string> userScripts;  // added, by id (index)
  std::vector<std::string> removedUserScripts;
  std::vector<tk::WebRequest> requests;
  std::vector<std::string> htmlLoads;
  std::vector<std::pair<std::string, std::string>> errorPages;  // html, failed address
  std::deque<std::shared_ptr<Script>> scripts;                  // every script run, in order
  std::deque<std::shared_ptr<CookieRead>> cookieReads;
  std::deque<std::shared_ptr<CookieWrite>> cookieWrites;
  bool released = false;
  int controllersMade = 0;
  tk::GlobalKeyPtr viewKey;  // of the last page element made

  int count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call ? 1 : 0;
    return n;
  }
  // The sources of the scripts run (with or without result), in order.
  std::vector<std::string> sources() const {
    std::vector<std::string> out;
    for (const auto& s : scripts) out.push_back(s->source);
    return out;
  }
  // The oldest script with a result that is not answered yet.
  std::shared_ptr<Script> pendingEvaluation() const {
    for (const auto& s : scripts) {
      if (s->returnsResult && !s->result.isCompleted()) return s;
    }
    return nullptr;
  }
  std::shared_ptr<Script> pendingExecution() const {
    for (const auto& s : scripts) {
      if (!s->returnsResult && !s->done.isCompleted()) return s;
    }
    return nullptr;
  }

  // A navigation request as the engine makes it; the verdict's future.
  tk::Future<bool> requestNavigation(const std::string& url) {
    return delegate.onNavigationRequest ? delegate.onNavigationRequest(url, true) : tk::Future<bool>::value(true);
  }
  void pageStarted(const std::string& url) {
    if (delegate.onPageStarted) delegate.onPageStarted(url);
  }
  void pageFinished(const std::string& url) {
    if (delegate.onPageFinished) delegate.onPageFinished(url);
  }
  void urlChanged(const std::optional<std::string>& url) {
    if (delegate.onUrlChange) delegate.onUrlChange(url);
  }
  void progress(int value) {
    if (delegate.onProgress) delegate.onProgress(value);
  }
  void resourceError(const tk::WebResourceError& error) {
    if (delegate.onWebResourceError) delegate.onWebResourceError(error);
  }
  void post(const std::string& channel, const std::string& message) {
    const auto it = channels.find(channel);
    if (it != channels.end()) it->second(message);
  }
  // Every pending call fails, then the delegate hears of it.
  void processGone() {
    const auto gone = std::make_exception_ptr(std::runtime_error("the web process stopped"));
    for (auto& s : scripts) {
      if (s->returnsResult && !s->result.isCompleted()) s->result.completeError(gone);
      if (!s->returnsResult && !s->done.isCompleted()) s->done.completeError(gone);
    }
    for (auto& r : cookieReads) {
      if (!r->done.isCompleted()) r->done.completeError(gone);
    }
    for (auto& w : cookieWrites) {
      if (!w->done.isCompleted()) w->done.completeError(gone);
    }
    if (delegate.onProcessGone) delegate.onProcessGone();
  }
};

class FakeWebView final : public tk::WebViewController {
 public:
  explicit FakeWebView(std::shared_ptr<FakeWebLog> log)
      : log_(std::move(log)), view_(tk::make<tk::ColoredBox>(0xFF00AA00, nullptr, viewKey)) {
    ++log_->controllersMade;
    log_->viewKey = viewKey;
  }
  // As the real controller does, what it never answered fails when it goes
  // (the same log may serve the next controller).
  ~FakeWebView() override {
    const auto fail = [](auto& completer) {
      if (!completer.isCompleted()) completer.completeError(std::make_exception_ptr(std::runtime_error("gone")));
    };
    for (auto& s : log_->scripts) {
      if (s->returnsResult) {
        fail(s->result);
      } else {
        fail(s->done);
      }
    }
    for (auto& r : log_->cookieReads) fail(r->done);
    for (auto& w : log_->cookieWrites) fail(w->done);
  }

  // Finds the page element in the tree (its size is the page's layout).
  const tk::GlobalKeyPtr viewKey = std::make_shared<tk::GlobalKey>();

  const std::shared_ptr<FakeWebLog>& log() const { return log_; }

  bool available() const override { return log_->available; }
  void setScriptMode(tk::ScriptMode mode) override {
    log_->calls.push_back("setScriptMode");
    log_->scriptMode = mode;
  }
  tk::Future<void> setNavigationDelegate(tk::NavigationDelegate delegate) override {
    log_->calls.push_back("setNavigationDelegate");
    log_->delegate = std::move(delegate);
    return ready();
  }
  tk::Future<void> addScriptChannel(const std::string& name,
                                    std::function<void(const std::string&)> onMessage) override {
    log_->calls.push_back("addScriptChannel");
    log_->channels[name] = std::move(onMessage);
    return ready();
  }
  tk::Future<bool> supportsDocumentStartScripts() override { return tk::Future<bool>::value(true); }
  tk::Future<std::string> addDocumentStartScript(const std::string& source) override {
    log_->calls.push_back("addDocumentStartScript");
    log_->userScripts.push_back(source);
    return tk::Future<std::string>::value(std::to_string(log_->userScripts.size() - 1));
  }
  tk::Future<void> removeUserScript(const std::string& id) override {
    log_->calls.push_back("removeUserScript");
    log_->removedUserScripts.push_back(id);
    return ready();
  }
  tk::Future<void> loadRequest(const tk::WebRequest& request) override {
    log_->calls.push_back("loadRequest");
    log_->requests.push_back(request);
    if (log_->loadError) return tk::Future<void>::failed(std::make_exception_ptr(std::runtime_error(*log_->loadError)));
    return ready();
  }
  tk::Future<void> loadHtmlString(const std::string& html, const std::optional<std::string>&) override {
    log_->calls.push_back("loadHtmlString");
    log_->htmlLoads.push_back(html);
    return ready();
  }
  tk::Future<void> showErrorPage(const std::string& html, const std::string& failedUrl) override {
    log_->calls.push_back("showErrorPage");
    log_->errorPages.emplace_back(html, failedUrl);
    return ready();
  }
  tk::Future<void> reload() override { return record("reload"); }
  tk::Future<void> stopLoading() override { return record("stopLoading"); }
  tk::Future<void> goBack() override { return record("goBack"); }
  tk::Future<void> goForward() override { return record("goForward"); }
  tk::Future<bool> canGoBack() override { return tk::Future<bool>::value(log_->canGoBack); }
  tk::Future<bool> canGoForward() override { return tk::Future<bool>::value(log_->canGoForward); }
  tk::Future<std::optional<std::string>> currentUrl() override {
    return tk::Future<std::optional<std::string>>::value(std::nullopt);
  }
  tk::Future<std::optional<std::string>> title() override {
    log_->calls.push_back("title");
    return tk::Future<std::optional<std::string>>::value(log_->title);
  }
  tk::Future<void> runJavaScript(const std::string& script) override {
    log_->calls.push_back("runJavaScript");
    auto s = std::make_shared<FakeWebLog::Script>();
    s->source = script;
    log_->scripts.push_back(s);
    if (!available())
      s->done.completeError(std::make_exception_ptr(std::runtime_error("no engine")));
    else if (!log_->holdScripts)
      s->done.complete();
    return s->done.future();
  }
  tk::Future<std::optional<std::string>> runJavaScriptReturningResult(const std::string& script) override {
    log_->calls.push_back("runJavaScriptReturningResult");
    auto s = std::make_shared<FakeWebLog::Script>();
    s->source = script;
    s->returnsResult = true;
    log_->scripts.push_back(s);
    return s->result.future();
  }
  tk::Future<std::vector<tk::WebCookie>> cookiesFor(const std::string& url) override {
    log_->calls.push_back("cookiesFor");
    auto r = std::make_shared<FakeWebLog::CookieRead>();
    r->url = url;
    log_->cookieReads.push_back(r);
    return r->done.future();
  }
  tk::Future<void> setCookie(const tk::WebCookie& cookie) override {
    log_->calls.push_back("setCookie");
    auto w = std::make_shared<FakeWebLog::CookieWrite>();
    w->cookie = cookie;
    log_->cookieWrites.push_back(w);
    return w->done.future();
  }
  tk::WidgetPtr view() override { return view_; }
  void release() override {
    log_->calls.push_back("release");
    log_->released = true;
    log_->delegate = {};
    log_->requests.push_back(tk::WebRequest{"about:blank"});
  }
  void terminateWebProcess() override { log_->processGone(); }

 private:
  static tk::Future<void> ready() { return tk::Future<void>::ready(); }
  tk::Future<void> record(const char* call) {
    log_->calls.push_back(call);
    return ready();
  }

  std::shared_ptr<FakeWebLog> log_;
  tk::WidgetPtr view_;
};

}  // namespace kestrel::testing
