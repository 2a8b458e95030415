// The SWT Browser: a page of the platform web view (tk::WebViewController)
// in the control's box, driven by the model's `url` and `text` until the
// host's first "navigate", then by the host's operations alone.
//
// The state owns one controller for its life. Every navigation is first
// offered to the host (Location/changing); verdicts match requests first in,
// first out, and a request without one goes after 300 ms. Page events reach
// the host as Location, Progress and Title events; page functions bound by
// the host call back as "browserFunctionCall". The page follows the app
// scale (laid out larger and scaled back, with the page's own zoom) and
// wears scroll bars after the theme (browser_scrollbar_style).
//
// Host operations (browser_ops.cpp) answer the transport at once and run
// in the browser's own queue, one after the other; a script or cookie call
// holds that queue until the page answers or 10 s pass. Navigation
// verdicts skip the queue.
//
// A controller that is not available shows a plain face; a web process
// that went away shows a "page stopped" face until the next load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "kestrel/src/controls/composite_tessel.h"
#include "kestrel/src/families/browser/browser_inline_documents.h"
#include "kestrel/src/live/live_widgets.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/webview/web_view.h"

namespace kestrel {

namespace browser_limits {
inline constexpr tk::Micros kVerdictTimeout = 300'000;
inline constexpr tk::Micros kCallTimeout = 10'000'000;
inline constexpr tk::Micros kStyleDebounce = 200'000;
inline constexpr tk::Micros kTitleRecheck = 150'000;
inline constexpr std::size_t kMaxResultBytes = std::size_t{16} << 20;
}  // namespace browser_limits

// An address as the host is told of it: the target of a loopback
// ".../proxy?url=" address, else the address unchanged.
std::string unproxyUrl(const std::string& address);
// Whether an address parses, and its scheme (lower case) when it has one.
struct ParsedAddress {
  std::string scheme;
};
std::optional<ParsedAddress> parseAddress(const std::string& address);
// The "name: value" entries of a header list; entries without a name, or
// with control characters, are dropped; a later name replaces an earlier.
std::vector<std::pair<std::string, std::string>> parseHeaders(const TaggedValue* headers);
// The value with everything that is not none, bool, number, text, list or
// text-keyed map replaced by none.
TaggedValue plainValue(const TaggedValue& value);

class BrowserImpl : public CompositeImplOf<BrowserSwt, VBrowser> {
 public:
  BrowserImpl();
  ~BrowserImpl() override;

  static void registerOps();
  LiveMap* liveOfKind() override { return &liveMapOf<BrowserImpl>(); }

  void initState() override;
  void didChangeDependencies() override;
  tk::WidgetPtr build(tk::BuildContext& context) override;
  void extraSetState() override;
  void dispose() override;

  // A host operation's decoded body, run in this browser's queue.
  void enqueueOp(std::int64_t channel, TaggedValue body);

  // Read by tests.
  tk::WebViewController* controller() const { return controller_.get(); }
  bool showsStoppedFace() const { return processGone_; }
  const std::set<std::string>& boundFunctionNames() const { return boundNames_; }
  const std::optional<std::string>& appliedScrollbarCss() const { return appliedCss_; }

 private:
  struct QueuedOp {
    std::function<tk::Future<void>()> run;
    std::function<void()> drop;  // answers a readable reqId when never run
  };
  struct PendingVerdict {
    tk::Completer<bool> completer;
    tk::TimerHandle timer;
  };
  struct FaceColors {
    tk::Color ground = 0xFFFFFFFF;
    tk::Color text = 0xFF1C1B1F;
    bool operator==(const FaceColors&) const = default;
  };

  std::int64_t modelId() { return stateModel()->id; }
  bool usable() const { return controller_ != nullptr && controller_->available(); }
  bool requested() const { return requestedUrl_.has_value() || requestedText_.has_value(); }

  // Creation.
  tk::NavigationDelegate makeDelegate();
  tk::Future<bool> installDelegate();
  tk::Future<void> awaitDelegate();
  void addPageChannels();
  tk::Future<void> addTitleWatcher();

  // Loading.
  void applyModelContent();
  tk::Future<void> load(tk::WebRequest request);
  tk::Future<void> loadText(std::string html);
  tk::Future<void> reload();
  void loadFailed(std::int64_t seq, const std::string& address, const std::string& error);
  void completeLoad();
  void clearStoppedFace();
  bool isPlaceholderLoad(const std::string& address) const;
  bool documentIsLive() const { return !inlineDocuments().pending(); }
  InlineDocuments& inlineDocuments() const;

  // Page events.
  tk::Future<bool> navigationVerdict(const std::string& url);
  void answerVerdict(bool doit);
  void onUrlChange(const std::optional<std::string>& url);
  void onPageStarted();
  void onPageFinished(const std::string& url);
  void onProgress(int progress);
  void onResourceError(const tk::WebResourceError& error);
  void onProcessGone();
  std::string reported(const std::optional<std::string>& address) const;
  void sendLocationChanged(const std::string& address);
  void sendCompleted();
  tk::Future<void> reportNavigationState(std::optional<std::string> address);

  // Titles, zoom, page functions.
  void readTitle();
  void sendTitle(const std::string& title);
  void applyContentZoom();
  void syncFunctionNames();
  void injectBoundFunctions();
  void onFunctionMessage(const std::string& message);
  void runInPage(const std::string& script);

  // Scroll-bar style.
  void applyScrollbarCss(const std::string& css);
  void replaceScrollbarScript(std::string script);
  tk::Future<void> replaceScrollbarScriptAfter(tk::Future<void> previous, std::string script);
  void styleDocumentScrollbars();

  // Host operations (browser_ops.cpp).
  QueuedOp opFor(std::int64_t channel, const TaggedValue& body);
  QueuedOp navigateOp(const TaggedValue& body);
  QueuedOp scriptOp(bool returnsResult, const TaggedValue& body);
  QueuedOp getCookieOp(const TaggedValue& body);
  QueuedOp setCookieOp(const TaggedValue& body);
  void runNextOp();
  void dropQueuedOps();
  void navigate(std::int64_t seq, const TaggedValue& body);

  // Layout.
  tk::WidgetPtr pageContent();
  tk::WidgetPtr face(const std::u16string& text) const;
  tk::WidgetPtr unzoomed(tk::WidgetPtr view, double scale) const;

  std::unique_ptr<tk::WebViewController> controller_;
  tk::Future<bool> navigationDelegateSet_;
  std::optional<std::string> requestedUrl_;
  std::optional<std::string> requestedText_;
  std::deque<std::shared_ptr<PendingVerdict>> verdicts_;
  std::int64_t loadSeq_ = 0;
  std::int64_t completedSeq_ = 0;
  std::int64_t lastNavigateSeq_ = 0;
  bool hostNavigates_ = false;
  mutable std::unique_ptr<InlineDocuments> inlineDocuments_;
  std::set<std::string> boundNames_;
  std::optional<std::string> appliedCss_;
  std::optional<std::string> pendingCss_;
  tk::TimerHandle debounceTimer_;
  std::optional<std::string> scrollbarScriptId_;
  tk::Future<void> scriptChain_;
  std::optional<std::string> lastTitle_;
  std::optional<tk::ListenerId> scaleListener_;
  bool processGone_ = false;
  FaceColors faceColors_;
  std::deque<QueuedOp> ops_;
  bool opRunning_ = false;
  tk::Lifetime pageLife_;
};

}  // namespace kestrel
