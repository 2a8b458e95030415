/*
 * Runs one web page inside a widget: it loads what the model or the host asks for, reports page
 * events to the host and draws the view. Each load takes the next loadSeq_, so a continuation can
 * tell that a newer load has overtaken it. Loads wait for the navigation delegate, except a
 * reload. Coroutines watch pageLife_ and test it after a suspension before they touch members
 * again, because dispose() may have run meanwhile. A finished page gets its zoom, scroll-bar style
 * and bound functions again, since a new document starts without them.
 */
#include "kestrel/src/families/browser/browser_tessel.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/families/browser/browser_frame_params_stub.h"
#include "kestrel/src/families/browser/browser_page_calls.h"
#include "kestrel/src/families/browser/browser_scrollbar_style.h"
#include "kestrel/src/families/browser/page_json.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/label_theme_extension.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel {

namespace {

using browser_calls::safely;

constexpr const char* kFunctionChannel = "VintraBrowserFunction";
// The watcher script below spells this name out, so the two must change together.
constexpr const char* kTitleChannel = "VintraBrowserTitle";

// Posts each new non-empty title on the title channel; once the body is
// there only the head is watched, where titles live.
constexpr const char* kTitleWatcherScript =
    "(function(){"
    "if(window.__vintraTitleWatched)return;"
    "window.__vintraTitleWatched=true;"
    "var options={subtree:true,childList:true,characterData:true};"
    "var last='';"
    "var headOnly=false;"
    "var observer=new MutationObserver(function(){report();});"
    "function report(){"
    "var title=document.title;"
    "if(title&&title!==last){"
    "last=title;"
    "try{VintraBrowserTitle.postMessage(title);}catch(e){}"
    "}"
    "if(!headOnly&&document.body&&document.head){"
    "headOnly=true;"
    "observer.disconnect();"
    "observer.observe(document.head,options);"
    "}"
    "}"
    "observer.observe(document,options);"
    "report();"
    "})();";

std::u16string u16(const std::string& text) { return tk::utf8ToUtf16(text); }

// The address and the error text come from the failed load, so they are escaped before they enter
// the markup.
std::string errorPage(const std::string& address, const std::string& error, tk::Color ground, tk::Color text) {
  const std::string title = "The page could not be loaded";
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + tk::htmlEscaped(title) +
         "</title><style>html,body{margin:0;background:" + cssRgba(ground) + ";color:" + cssRgba(text) +
         ";font:14px sans-serif}main{padding:24px}h1{font-size:18px;font-weight:600;margin:0 0 12px}"
         "p{margin:0 0 8px;overflow-wrap:anywhere}</style></head><body><main><h1>" +
         tk::htmlEscaped(title) + "</h1><p>" + tk::htmlEscaped(address) + "</p><p>" + tk::htmlEscaped(error) +
         "</p></main></body></html>";
}

}  // namespace

// The ready future is the chain's first link, so the first style script has nothing to wait for.
BrowserImpl::BrowserImpl() : scriptChain_(tk::Future<void>::ready()) {}
BrowserImpl::~BrowserImpl() = default;

// Made on first use. dispose() tests the pointer itself, so a browser that never needed one does
// not create it there.
InlineDocuments& BrowserImpl::inlineDocuments() const {
  if (!inlineDocuments_) inlineDocuments_ = std::make_unique<InlineDocuments>();
  return *inlineDocuments_;
}

// ---- creation ---------------------------------------------------------------

void BrowserImpl::initState() {
  CompositeImpl::initState();
  // A new scale needs both steps: the script changes the zoom inside the page, and the rebuild
  // changes the counter-scaling in unzoomed().
  scaleListener_ = appScaleNotifier().addListener(pageLife_.guard([this] {
    if (!mounted()) return;
    applyContentZoom();
    setState();
  }));

  controller_ = tk::WebViewFactory::current().create();
  if (usable()) {
    // Read once: a live page keeps the mode it was made with.
    controller_->setScriptMode(state().javascriptEnabled == false ? tk::ScriptMode::disabled
                                                                  : tk::ScriptMode::unrestricted);
  }
  // The delegate, the channels and the title watcher are started before applyModelContent(), which
  // may begin a load at once. The future is kept because load() and loadText() wait for it.
  navigationDelegateSet_ = installDelegate();
  addPageChannels();
  addTitleWatcher();

  applyModelContent();
  syncFunctionNames();

  tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
  // Asks the host to navigate once the first frame is done, unless it has already done so.
  binding.addPostFrameCallback(pageLife_.guard([this](tk::Micros) {
    if (mounted() && !hostNavigates_) WidgetSwt::sendEvent(state(), channel::kNavigateRequest, nullptr);
  }));
  // Without a frame on its way the callback above would have nothing to run after.
  if (!binding.inFrame()) binding.scheduleFrame();
}

tk::NavigationDelegate BrowserImpl::makeDelegate() {
  tk::NavigationDelegate d;
  const tk::Lifetime::Watch life = pageLife_.watch();
  // This handler tests the watch itself because it has to return an answer: once the browser's
  // life has ended, it lets the navigation pass.
  d.onNavigationRequest = [this, life](const std::string& url, bool) {
    if (!life.alive()) return tk::Future<bool>::value(true);
    return navigationVerdict(url);
  };
  d.onPageStarted = pageLife_.guard([this](const std::string&) { onPageStarted(); });
  d.onPageFinished = pageLife_.guard([this](const std::string& url) { onPageFinished(url); });
  d.onProgress = pageLife_.guard([this](int progress) { onProgress(progress); });
  d.onUrlChange = pageLife_.guard([this](const std::optional<std::string>& url) { onUrlChange(url); });
  d.onWebResourceError = pageLife_.guard([this](const tk::WebResourceError& error) { onResourceError(error); });
  d.onProcessGone = pageLife_.guard([this] { onProcessGone(); });
  return d;
}

// Gives false both without a usable controller and when the call fails, so that awaitDelegate()
// can decide on a second try.
tk::Future<bool> BrowserImpl::installDelegate() {
  if (!usable()) co_return false;
  try {
    co_await controller_->setNavigationDelegate(makeDelegate());
    co_return true;
  } catch (const std::exception&) {
    co_return false;
  }
}

// Resolves once the delegate is installed, or installing it failed twice.
tk::Future<void> BrowserImpl::awaitDelegate() {
  const tk::Lifetime::Watch life = pageLife_.watch();
  bool installed = false;
  try {
    installed = co_await navigationDelegateSet_;
  } catch (const std::exception&) {
  }
  // The life is tested as well, since a second try would touch the members of a browser that may
  // be gone.
  if (installed || !life.alive()) co_return;
  // The second try replaces the stored future, so later loads wait for its result. Its failure is
  // swallowed and the load goes ahead without a delegate.
  navigationDelegateSet_ = installDelegate();
  try {
    co_await navigationDelegateSet_;
  } catch (const std::exception&) {
  }
}

void BrowserImpl::addPageChannels() {
  if (!usable()) return;
  // A page without the channels still shows; failures change nothing else.
  safely([&] {
    return controller_->addScriptChannel(
        kFunctionChannel, pageLife_.guard([this](const std::string& message) { onFunctionMessage(message); }));
  });
  safely([&] {
    return controller_->addScriptChannel(kTitleChannel, pageLife_.guard([this](const std::string& title) {
      if (mounted()) sendTitle(title);
    }));
  });
}

// Registers the watcher for the start of each document where that is supported. onPageFinished()
// runs the same script anyway, and its flag on window keeps a document from being watched twice.
tk::Future<void> BrowserImpl::addTitleWatcher() {
  if (!usable()) co_return;
  const tk::Lifetime::Watch life = pageLife_.watch();
  try {
    const bool supported = co_await controller_->supportsDocumentStartScripts();
    if (supported && life.alive() && mounted()) co_await controller_->addDocumentStartScript(kTitleWatcherScript);
  } catch (const std::exception&) {
  }
}

// ---- model content and loads --------------------------------------------------

void BrowserImpl::applyModelContent() {
  // Once the host has navigated, the model no longer decides what is shown.
  if (hostNavigates_) return;
  const VBrowser& model = state();
  // A url with a scheme wins over the text; an empty one or one without a scheme falls through to
  // it.
  if (model.url && !model.url->empty()) {
    const std::string url = tk::utf16ToUtf8(*model.url);
    const auto parsed = parseAddress(url);
    // Local files are the host's to open, never the model's.
    if (parsed && parsed->scheme == "file") return;
    if (parsed && !parsed->scheme.empty()) {
      // extraSetState() brings every model update here, so only a url that differs from the last
      // request loads. The first one differs from the empty optional.
      if (requestedUrl_ != url) {
        requestedUrl_ = url;
        requestedText_.reset();
        inlineDocuments().cancel();
        load(tk::WebRequest{url});
      }
      return;
    }
  }
  if (model.text) {
    const std::string text = tk::utf16ToUtf8(*model.text);
    if (requestedText_ != text) {
      requestedText_ = text;
      requestedUrl_.reset();
      loadText(text);
    }
  }
}

// The number is taken before the first suspension. If loads 1 and 2 both wait for the delegate,
// load 1 finds loadSeq_ at 2 and returns, and only load 2 reaches the controller.
tk::Future<void> BrowserImpl::load(tk::WebRequest request) {
  const std::int64_t seq = ++loadSeq_;
  clearStoppedFace();
  const tk::Lifetime::Watch life = pageLife_.watch();
  co_await awaitDelegate();
  if (!life.alive() || seq != loadSeq_ || !usable()) co_return;
  std::optional<std::string> failure;
  try {
    co_await controller_->loadRequest(request);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // The failure carries this load's own number, by which loadFailed() tells whether it still
  // matters.
  if (failure && life.alive()) loadFailed(seq, request.url, *failure);
}

// Loads the text through an address of its own if make() yields one, otherwise as an HTML string.
tk::Future<void> BrowserImpl::loadText(std::string html) {
  const std::int64_t seq = ++loadSeq_;
  clearStoppedFace();
  const tk::Lifetime::Watch life = pageLife_.watch();
  const bool current = co_await inlineDocuments().make(html);
  // make() answers false when a newer text or a cancel from a url load came first; that load has
  // taken over, so this one ends without a report.
  if (!life.alive() || !current) co_return;
  if (const auto address = inlineDocuments().current()) {
    // load() takes a number of its own and reports its own failure, so nothing is left to do here.
    co_await load(tk::WebRequest{*address});
    co_return;
  }
  co_await awaitDelegate();
  if (!life.alive() || seq != loadSeq_ || !usable()) co_return;
  std::optional<std::string> failure;
  try {
    co_await controller_->loadHtmlString(html, std::nullopt);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure && life.alive()) loadFailed(seq, "about:blank", *failure);
}

// Counts as a load of its own: the new number lets its end be reported once more and makes an
// earlier load that still waits for the delegate give up.
tk::Future<void> BrowserImpl::reload() {
  const std::int64_t seq = ++loadSeq_;
  clearStoppedFace();
  if (!usable()) co_return;
  const tk::Lifetime::Watch life = pageLife_.watch();
  std::optional<std::string> failure;
  try {
    co_await controller_->reload();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A page made from text has no requested url, so its failure is logged under "about:blank".
  if (failure && life.alive()) loadFailed(seq, requestedUrl_.value_or("about:blank"), *failure);
}

// Each failure is logged, but completion is sent only for the newest load and only if it was not
// sent yet. With loadSeq_ at 3, a failure of load 2 goes no further than the log.
void BrowserImpl::loadFailed(std::int64_t seq, const std::string& address, const std::string& error) {
  std::cout << "[browser] Browser " << modelId() << ": load failed: " << address << ": " << error << std::endl;
  if (mounted() && seq == loadSeq_ && seq != completedSeq_) {
    completedSeq_ = seq;
    sendCompleted();
  }
}

// One Progress/completed per load at most, the failure's or the finish's.
void BrowserImpl::completeLoad() {
  // Equal numbers mean that the end of the newest load has already been reported.
  if (loadSeq_ == completedSeq_) return;
  completedSeq_ = loadSeq_;
  sendCompleted();
}

// Runs at the start of each load. It rebuilds only if the face was showing, so an ordinary load
// causes no extra build.
void BrowserImpl::clearStoppedFace() {
  if (!processGone_) return;
  processGone_ = false;
  if (mounted()) setState();
}

// Tells the view's own blank page from one that was asked for. Before any request everything is a
// placeholder. Later only "about:blank" can be one, unless it was requested by url or is the text
// itself, loaded as an HTML string with no address current or pending.
bool BrowserImpl::isPlaceholderLoad(const std::string& address) const {
  if (!requested()) return true;
  if (address != "about:blank" || requestedUrl_ == "about:blank") return false;
  return !requestedText_ || inlineDocuments().current() || inlineDocuments().pending();
}

// ---- page events ------------------------------------------------------------

tk::Future<bool> BrowserImpl::navigationVerdict(const std::string& url) {
  auto verdict = std::make_shared<PendingVerdict>();
  // Queued before the event goes out, so an answer that comes back during the send finds its
  // question.
  verdicts_.push_back(verdict);
  // The verdict owns its timer, so a strong reference in the timer's callback would keep both
  // alive in a cycle.
  std::weak_ptr<PendingVerdict> weak = verdict;
  verdict->timer = tk::Loop::current().startTimer(browser_limits::kVerdictTimeout, pageLife_.guard([this, weak] {
    const auto timedOut = weak.lock();
    if (!timedOut) return;
    // Taken out of the queue before it is completed, so answerVerdict() cannot complete it a
    // second time.
    std::erase(verdicts_, timedOut);
    timedOut->completer.complete(true);
  }));
  VEvent changing;
  changing.text = u16(unproxyUrl(url));
  widget().sendLocationchanging(state(), changing);
  return verdict->completer.future();
}

// Answers carry no id and are matched by order, each settling the oldest open question. One that
// finds no question waiting is ignored.
void BrowserImpl::answerVerdict(bool doit) {
  if (verdicts_.empty()) return;
  const std::shared_ptr<PendingVerdict> oldest = verdicts_.front();
  verdicts_.pop_front();
  if (oldest->timer) oldest->timer->cancel();
  oldest->completer.complete(doit);
}

// Gives the address as the host should see it: a text document's private address becomes
// "about:blank", a proxied one is unwrapped, and a missing one is empty.
std::string BrowserImpl::reported(const std::optional<std::string>& address) const {
  if (!address) return {};
  if (inlineDocuments().isDocument(*address)) return "about:blank";
  return unproxyUrl(*address);
}

void BrowserImpl::sendLocationChanged(const std::string& address) {
  VEvent changed;
  changed.text = u16(address);
  widget().sendLocationchanged(state(), changed);
}

void BrowserImpl::sendCompleted() { widget().sendProgresscompleted(state()); }

void BrowserImpl::onUrlChange(const std::optional<std::string>& url) {
  if (!mounted() || isPlaceholderLoad(url.value_or(""))) return;
  // Without an address no location event is sent, but the back and forward state still goes out,
  // then without a text.
  const std::optional<std::string> address = url ? std::optional(reported(url)) : std::nullopt;
  if (address) sendLocationChanged(*address);
  reportNavigationState(address);
}

void BrowserImpl::onPageStarted() {
  if (!mounted()) return;
  VEvent progress;
  // Progress is sent as x out of a fixed total of 100 in y.
  progress.x = 0;
  progress.y = 100;
  widget().sendProgresschanged(state(), progress);
  // The new page's title goes to the host even when it repeats the old one.
  lastTitle_.reset();
}

void BrowserImpl::onProgress(int value) {
  if (!mounted() || !requested()) return;
  VEvent progress;
  progress.x = value;
  progress.y = 100;
  widget().sendProgresschanged(state(), progress);
}

// Reports the location before the completion, then restores what the new document lacks.
void BrowserImpl::onPageFinished(const std::string& url) {
  if (!mounted() || isPlaceholderLoad(url) || !documentIsLive()) return;
  const std::string address = reported(url);
  sendLocationChanged(address);
  // Marks the load as reported, so that a late failure of it sends no second completion. The event
  // itself is sent without comparing numbers, because a page that navigates on its own, as by a
  // link, takes no new loadSeq_ and completeLoad() would stay silent.
  completedSeq_ = loadSeq_;
  sendCompleted();
  readTitle();
  runInPage(kTitleWatcherScript);
  // A script may set the title after the load has finished, so it is read once more; sendTitle()
  // drops it if nothing changed.
  tk::Loop::current().startTimer(browser_limits::kTitleRecheck, pageLife_.guard([this] {
    if (mounted()) readTitle();
  }));
  applyContentZoom();
  styleDocumentScrollbars();
  injectBoundFunctions();
  reportNavigationState(address);
}

void BrowserImpl::onResourceError(const tk::WebResourceError& error) {
  // A failing image or frame leaves the page itself standing.
  if (!mounted() || !error.mainFrame || !requested()) return;
  std::cout << "[browser] Browser " << modelId() << ": load failed: " << error.url << ": " << error.description
            << std::endl;
  // The host hears of the end before the error page is tried, and so even when there is no usable
  // controller to show it.
  completeLoad();
  if (usable()) {
    safely([&] {
      return controller_->showErrorPage(errorPage(error.url, error.description, faceColors_.ground, faceColors_.text),
                                        error.url);
    });
  }
}

// Lays the stopped face over the view until the next load clears it, and ends a load still open,
// which would otherwise have no finish to report.
void BrowserImpl::onProcessGone() {
  if (!mounted()) return;
  std::cout << "[browser] Browser " << modelId() << ": the web process stopped" << std::endl;
  processGone_ = true;
  if (requested()) completeLoad();
  setState();
}

// A failed query counts as false, so the event still goes out. The address is taken by value
// because it is used after the suspensions.
tk::Future<void> BrowserImpl::reportNavigationState(std::optional<std::string> address) {
  if (!usable()) co_return;
  const tk::Lifetime::Watch life = pageLife_.watch();
  bool back = false;
  bool forward = false;
  try {
    back = co_await controller_->canGoBack();
  } catch (const std::exception&) {
  }
  // The browser may have been disposed during the wait, so this is tested before the controller is
  // touched again.
  if (!life.alive() || !usable()) co_return;
  try {
    forward = co_await controller_->canGoForward();
  } catch (const std::exception&) {
  }
  if (!life.alive() || !mounted()) co_return;
  VEvent navigation;
  navigation.x = back ? 1 : 0;
  navigation.y = forward ? 1 : 0;
  if (address) navigation.text = u16(*address);
  WidgetSwt::sendEvent(state(), channel::kNavigationState, &navigation);
}

// ---- titles, zoom, page functions ---------------------------------------------

void BrowserImpl::readTitle() {
  if (!usable()) return;
  const tk::Future<std::optional<std::string>> title = safely([&] { return controller_->title(); });
  // The callback holds a copy of the future to read the result from. A failed read and an absent
  // title are both ignored.
  title.onComplete(pageLife_.guard([this, title] {
    if (!mounted() || title.hasError()) return;
    if (const auto& text = title.get()) sendTitle(*text);
  }));
}

// The watcher's channel and readTitle() both end here, often with the same title. lastTitle_ lets
// it through once per page, until onPageStarted() resets it.
void BrowserImpl::sendTitle(const std::string& title) {
  if (title.empty() || lastTitle_ == title) return;
  lastTitle_ = title;
  VEvent event;
  event.text = u16(title);
  widget().sendTitlechanged(state(), event);
}

// Starts the script and ignores how it ends. safely() catches a throw of the call itself, so
// callers such as onPageFinished() go on with their next step.
void BrowserImpl::runInPage(const std::string& script) {
  if (!usable()) return;
  safely([&] { return controller_->runJavaScript(script); });
}

void BrowserImpl::applyContentZoom() {
  if (!requested()) return;
  double scale = appScaleNotifier().value();
  // A scale that is not finite or not positive is treated as 1. A scale of 1.25 is written as
  // "zoom=1.250000".
  if (!std::isfinite(scale) || scale <= 0) scale = 1;
  char script[96];
  std::snprintf(script, sizeof script, "document.documentElement.style.zoom=%.6f;", scale);
  runInPage(script);
}

namespace {

std::string bindingScript(const std::string& name) {
  // The name is quoted once and used both as the key on window and in the message, so quotes or
  // backslashes in it cannot end the literal. The page's call returns undefined at once, as the
  // message is only posted.
  const std::string j = jsonString(name);
  return "window[" + j + "]=function(){try{" + kFunctionChannel + ".postMessage(JSON.stringify({name:" + j +
         ",args:Array.prototype.slice.call(arguments)}));}catch(e){}return undefined;};";
}

std::string unbindingScript(const std::string& name) {
  return "try{delete window[" + jsonString(name) + "];}catch(e){}";
}

}  // namespace

// Brings the page in line with the model by difference: with a and b bound and b and c wanted, it
// binds c and removes a. A missing list removes all names.
void BrowserImpl::syncFunctionNames() {
  std::set<std::string> wanted;
  if (const auto& names = state().functionNames) {
    for (const std::u16string& name : *names) wanted.insert(tk::utf16ToUtf8(name));
  }
  for (const std::string& name : wanted) {
    if (boundNames_.insert(name).second) runInPage(bindingScript(name));
  }
  for (auto it = boundNames_.begin(); it != boundNames_.end();) {
    if (wanted.count(*it) != 0) {
      ++it;
      continue;
    }
    runInPage(unbindingScript(*it));
    // erase() gives the next element, so the loop moves on without a separate increment.
    it = boundNames_.erase(it);
  }
}

// A new document has lost the functions while boundNames_ still lists them, so syncFunctionNames()
// would see nothing to do; they are all defined again here.
void BrowserImpl::injectBoundFunctions() {
  for (const std::string& name : boundNames_) runInPage(bindingScript(name));
}

void BrowserImpl::onFunctionMessage(const std::string& message) {
  if (!mounted()) return;
  TaggedValue call;
  try {
    call = parsePageJson(message);
  } catch (const std::exception&) {
    return;
  }
  const TaggedValue* name = call.find("name");
  if (!call.isMap() || name == nullptr || !name->isText()) return;
  // A page may post anything on the channel; only bound names are the host's.
  if (boundNames_.count(tk::utf16ToUtf8(name->asText())) == 0) return;
  const TaggedValue* args = call.find("args");
  TaggedMap out;
  out.set("name", *name);
  // Arguments that are missing or not a list become an empty list, so the host gets a list in
  // either case.
  out.set("args", args != nullptr && args->isList() ? plainValue(*args) : TaggedValue(TaggedValue::List{}));
  VintraCommService::sendTo(type::kBrowser, modelId(), channel::kBrowserFunctionCall, std::move(out));
}

// ---- scroll-bar style -----------------------------------------------------------

void BrowserImpl::didChangeDependencies() {
  CompositeImpl::didChangeDependencies();
  // The lookup also makes this browser depend on the theme, so this method runs again when it
  // changes. Without a theme the baseline records serve.
  const auto* theme = context().dependOnInheritedWidgetOfExactType<Theme>();
  const tk::ThemeExtensions& records = theme == nullptr ? baselineRecords() : theme->data().extensions;
  const auto* bars = records.get<ScrolledCompositeThemeExtension>();
  // The faces and the error page stand on a scrolled ground in label text.
  if (const auto* labels = records.get<LabelThemeExtension>(); bars != nullptr && labels != nullptr) {
    // The alpha is forced to full, so the stopped face hides the page underneath.
    faceColors_ = {tk::colorWithAlpha(bars->backgroundColor, 0xFF), labels->labelTextColor};
  }
  if (bars == nullptr) return;
  const std::string css = browserScrollbarCss(*bars);
  // The first sheet goes in without delay; only later changes wait for the timer.
  if (!appliedCss_) {
    applyScrollbarCss(css);
    return;
  }
  // Compares with the sheet that is about to be in force. If the theme goes from A to B and back
  // to A before the timer fires, A replaces B as pending, and the callback finds it already
  // applied and does nothing.
  if (css == (pendingCss_ ? *pendingCss_ : *appliedCss_)) return;
  pendingCss_ = css;
  if (debounceTimer_) debounceTimer_->cancel();
  debounceTimer_ = tk::Loop::current().startTimer(browser_limits::kStyleDebounce, pageLife_.guard([this] {
    const std::optional<std::string> next = std::exchange(pendingCss_, std::nullopt);
    if (mounted() && next && next != appliedCss_) applyScrollbarCss(*next);
  }));
}

// Two steps are needed: the registered script serves documents still to come, and the direct run
// restyles the one already shown.
void BrowserImpl::applyScrollbarCss(const std::string& css) {
  appliedCss_ = css;
  replaceScrollbarScript(browserScrollbarStyleScript(css));
  if (requested()) styleDocumentScrollbars();
}

void BrowserImpl::replaceScrollbarScript(std::string script) {
  // Each replacement waits for the one before it. If two ran interleaved, both could add a script
  // while only one id is remembered, and the other could not be removed.
  scriptChain_ = replaceScrollbarScriptAfter(scriptChain_, std::move(script));
}

tk::Future<void> BrowserImpl::replaceScrollbarScriptAfter(tk::Future<void> previous, std::string script) {
  const tk::Lifetime::Watch life = pageLife_.watch();
  try {
    // An earlier replacement that failed must not keep this one from running, so its error is
    // dropped.
    co_await previous;
  } catch (const std::exception&) {
  }
  if (!life.alive()) co_return;
  try {
    // The id is cleared before the removal starts, so no later replacement tries to remove the
    // same script.
    if (const auto id = std::exchange(scrollbarScriptId_, std::nullopt); id && usable()) {
      co_await controller_->removeUserScript(*id);
      if (!life.alive()) co_return;
    }
    if (!mounted() || !usable()) co_return;
    const bool supported = co_await controller_->supportsDocumentStartScripts();
    if (!life.alive() || !supported || !mounted()) co_return;
    std::string id = co_await controller_->addDocumentStartScript(script);
    if (life.alive()) scrollbarScriptId_ = std::move(id);
  } catch (const std::exception&) {
  }
}

void BrowserImpl::styleDocumentScrollbars() {
  if (appliedCss_) runInPage(browserScrollbarStyleScript(*appliedCss_));
}

// ---- layout -----------------------------------------------------------------------

tk::WidgetPtr BrowserImpl::face(const std::u16string& text) const {
  tk::TextStyle style;
  style.color = faceColors_.text;
  style.fontSize = 13;
  tk::TextOptions options;
  options.textAlign = tk::TextAlign::center;
  return tk::make<tk::ColoredBox>(
      faceColors_.ground,
      tk::make<tk::Center>(tk::make<tk::Padding>(tk::EdgeInsets::all(12), tk::make<tk::Text>(text, style, options))));
}

// Lays the view out larger by the scale and paints it smaller by the same factor, so it still
// fills its box. At 400 by 300 and a scale of 1.5 it is laid out at 600 by 450 and painted at two
// thirds.
tk::WidgetPtr BrowserImpl::unzoomed(tk::WidgetPtr view, double scale) const {
  tk::WidgetPtr kept = tk::make<NonEmptySize>(std::move(view));
  // Written as a negation so that NaN, which fails every comparison, also returns the plain view.
  if (!(scale > 0) || scale == 1) return kept;
  return tk::make<TimedLayoutBuilder>(
      [kept, scale](tk::BuildContext&, const tk::BoxConstraints& constraints) -> tk::WidgetPtr {
        // An unbounded side gives no size to multiply, so the view is left unscaled.
        if (!std::isfinite(constraints.maxWidth) || !std::isfinite(constraints.maxHeight)) return kept;
        const double w = constraints.maxWidth;
        const double h = constraints.maxHeight;
        const double sw = w * scale;
        const double sh = h * scale;
        tk::WidgetPtr scaled = tk::make<tk::Transform>(tk::Matrix::scaling(1 / scale, 1 / scale),
                                                       tk::make<tk::SizedBox>(sw, sh, kept), tk::Alignment::topLeft());
        // The outer box keeps the size the parent allows, the overflow box lets the child exceed
        // it, and the clip holds the painting inside.
        return tk::make<tk::SizedBox>(
            w, h,
            tk::make<tk::ClipRect>(tk::make<tk::OverflowBox>(tk::RenderConstrainedOverflowBox::Limits{sw, sw, sh, sh},
                                                             std::move(scaled), tk::Alignment::topLeft())));
      });
}

// The stopped face is a layer above the view and does not replace it, so the view stays in the
// tree for the next load.
tk::WidgetPtr BrowserImpl::pageContent() {
  if (!usable()) return face(u"No display is available here to show web pages.");
  tk::WidgetPtr page = unzoomed(controller_->view(), appScaleNotifier().value());
  std::vector<tk::WidgetPtr> layers{std::move(page)};
  if (processGone_)
    layers.push_back(tk::Positioned::fill(face(u"This page stopped. It loads again on the next navigation.")));
  return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand);
}

tk::WidgetPtr BrowserImpl::build(tk::BuildContext&) {
  // The page stays built while hidden, so that its web view lives on.
  const bool hidden = state().visible == false;
  tk::WidgetPtr content = inOwnLayer(pageContent());
  // The hidden page shrinks to one pixel and nearly no opacity, but neither becomes zero.
  content = hidden ? tk::make<tk::SizedBox>(1.0, 1.0, std::move(content)) : tk::SizedBox::expand(std::move(content));
  content = tk::make<tk::Opacity>(hidden ? 1.0 / 255.0 : 1.0, std::move(content));
  return tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(content));
}

// Runs on model updates. Both calls compare with what is already in force, so an update that
// changes neither leaves the page alone.
void BrowserImpl::extraSetState() {
  applyModelContent();
  syncFunctionNames();
}

// The order matters: timers are stopped and open questions and queued requests answered first,
// then pageLife_ ends, and only after that is the web view released.
void BrowserImpl::dispose() {
  if (scaleListener_) appScaleNotifier().removeListener(*scaleListener_);
  scaleListener_.reset();
  if (debounceTimer_) debounceTimer_->cancel();
  if (inlineDocuments_) inlineDocuments_->dispose();
  for (const auto& verdict : verdicts_) {
    if (verdict->timer) verdict->timer->cancel();
    // The page still waits on these futures; false refuses the navigation.
    verdict->completer.complete(false);
  }
  verdicts_.clear();
  dropQueuedOps();
  // From here on the guarded callbacks no longer act, and suspended coroutines find their watch
  // dead and return.
  pageLife_.end();
  if (controller_) browserReleaseWebView(*controller_);
  CompositeImpl::dispose();
}

}  // namespace kestrel
