// The web view on the real WebKitGTK engine, drawn into a headless view:
// pixels, scripts and channels, input, loads over loopback HTTP, navigation
// answers and a web process that stops. Needs an X server (xvfb-run); fails
// without one.
#include "toolkit/webview/webkit_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/toolkit/webview/loopback_server.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/gestures/pointer_dispatcher.h"
#include "toolkit/services/focus.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/webview/web_view.h"
#include "toolkit/widgets/binding.h"

namespace tk {
namespace {

// Drives a real web engine through a headless view and checks what comes back as pixels, script
// results, delegate callbacks and HTTP requests. Each test builds a Bed, which owns the engine,
// the view and the controller and records the delegate's calls in public fields. Nothing the web
// view does is finished when a call returns, so tests run the engine's loop through waitFor or
// await until a condition holds. This limit, 30 seconds in microseconds, bounds each such wait.
constexpr Micros kPatience = 30'000'000;

// An engine on this thread with one headless view that the web view fills.
class Bed {
 public:
  // The scope has to be in place before the singletons and the factory are used. The delegate is
  // installed, and its future awaited, before the constructor returns, so a test's first load is
  // already recorded.
  explicit Bed(double ratio = 1.0, Size size = {200, 200}) : engine_({}, ClockMode::real), scope_(engine_) {
    useEphemeralWebData();
    // The result is dropped; the call is made only for its effect.
    FocusManager::instance();
    view_ = std::make_unique<HeadlessView>(size, ratio);
    // Makes an undrawn pixel read as 0, which is what shown() relies on to tell a blank view from
    // a page.
    view_->setBackground(colors::transparent);
    web_ = WebViewFactory::current().create();
    view_->setContent(web_->view());
    NavigationDelegate delegate;
    delegate.onPageStarted = [this](const std::string& url) { events.push_back("started " + url); };
    delegate.onPageFinished = [this](const std::string& url) {
      events.push_back("finished " + url);
      // load() and loadHtml() compare this counter before and after, so it must go up once for
      // each finished page.
      ++finished;
    };
    delegate.onWebResourceError = [this](const WebResourceError& e) {
      events.push_back("error " + e.url);
      errors.push_back(e);
    };
    delegate.onProcessGone = [this] { events.push_back("gone"); };
    delegate.onProgress = [this](int value) { progress.push_back(value); };
    delegate.onUrlChange = [this](const std::optional<std::string>& url) { urls.push_back(url.value_or("(none)")); };
    delegate.onNavigationRequest = [this](const std::string& url, bool) {
      asked.push_back(url);
      // The flag is read at each question, so a test can load its first page and only then start
      // refusing.
      return Future<bool>::value(allowNavigation);
    };
    await(web_->setNavigationDelegate(std::move(delegate)));
  }
  // The controller goes first and the loop runs on for a tenth of a second, as the condition never
  // holds, so that work left by its release can run while view and engine still exist. The context
  // is cleared last, after the view has gone.
  ~Bed() {
    web_.reset();
    loop().runUntil([] { return false; }, 100'000);
    view_.reset();
    engine_.context().clear();
  }

  Loop& loop() { return engine_.loop(); }
  WebViewController& web() { return *web_; }
  HeadlessView& view() { return *view_; }

  // Returns whether the condition came true; false means the time ran out. The condition is called
  // repeatedly and may itself run the loop, as evalBecomes does.
  bool waitFor(const std::function<bool()>& done) { return loop().runUntil(done, kPatience); }

  template <class T>
  T await(Future<T> future) {
    // Throws on a timeout instead of calling get() on a future without a result. A future that
    // failed rethrows its own error from get().
    if (!waitFor([&] { return future.isComplete(); })) throw StateError("the web view did not answer in time");
    return future.get();
  }
  // The error text of a future that must fail.
  template <class T>
  std::string failure(Future<T> future) {
    waitFor([&] { return future.isComplete(); });
    // A future that succeeded gives this fixed text, so a test looking for part of an error
    // message fails and prints something readable.
    if (!future.hasError()) return "(no error)";
    try {
      future.get();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "(unknown)";
  }

  void load(const std::string& url) {
    // Taken before the request, because the page may finish while await is still running the loop;
    // a count taken later would miss it and wait in vain.
    const int before = finished;
    await(web().loadRequest({.url = url}));
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on after a
    // load that timed out.
    ASSERT_TRUE(waitFor([&] { return finished > before; })) << url;
  }
  void loadHtml(const std::string& html, const std::optional<std::string>& base = std::nullopt) {
    const int before = finished;
    await(web().loadHtmlString(html, base));
    ASSERT_TRUE(waitFor([&] { return finished > before; }));
  }
  // Gives the result as JSON text, so a string comes back with its quotes: the id field is
  // "\"field\"", not "field". It is nullopt where the value has no JSON form.
  std::optional<std::string> eval(const std::string& script) {
    return await(web().runJavaScriptReturningResult(script));
  }
  // Waits until the script gives `expected`.
  bool evalBecomes(const std::string& script, const std::string& expected) {
    // Lives outside the condition so that the failure message can show the last answer the script
    // gave.
    std::optional<std::string> last;
    const bool ok = waitFor([&] {
      last = eval(script);
      return last == expected;
    });
    if (!ok) ADD_FAILURE() << script << " gave " << last.value_or("(none)") << ", not " << expected;
    return ok;
  }

  // Coordinates are device pixels, unlike the logical offsets that click, hover and scroll take.
  // The wait is needed because a page can finish loading before its pixels reach the view.
  bool pixelBecomes(int x, int y, Color color) {
    return waitFor([&] { return view().pixel(x, y) == color; });
  }

  void click(Offset at) {
    // Each click gets a new pointer number, shared by its down and up events, so two clicks are
    // two separate gestures of the same device.
    ++pointer_;
    for (PointerEventType type : {PointerEventType::down, PointerEventType::up}) {
      view().dispatchPointer({.type = type,
                              .timeStamp = loop().nowMicros(),
                              .pointer = pointer_,
                              .device = 1,
                              .position = at,
                              .buttons = type == PointerEventType::down ? kPrimaryButton : 0,
                              .down = type == PointerEventType::down});
    }
  }

  void hover(Offset at) {
    // Uses device 1 like the clicks, which is the device whose cursor the tests ask the mouse
    // tracker for.
    view().dispatchPointer(
        {.type = PointerEventType::hover, .timeStamp = loop().nowMicros(), .device = 1, .position = at});
  }
  void scroll(Offset at, Offset delta) {
    view().dispatchPointer({.type = PointerEventType::scroll,
                            .timeStamp = loop().nowMicros(),
                            .device = 1,
                            .position = at,
                            .scrollDelta = delta});
  }
  // Waits until the page has drawn something.
  bool shown() {
    // Any opaque colour counts, white included, since only the untouched background reads as 0.
    return waitFor([&] { return view().pixel(5, 5) != 0; });
  }

  std::vector<std::string> events;
  std::vector<WebResourceError> errors;
  std::vector<std::string> asked;
  std::vector<int> progress;
  std::vector<std::string> urls;
  bool allowNavigation = true;
  int finished = 0;

 private:
  // Declaration order matters: scope_ is built from engine_, and members are destroyed in reverse,
  // so the scope ends before its engine does.
  Engine engine_;
  Engine::Scope scope_;
  std::unique_ptr<HeadlessView> view_;
  std::unique_ptr<WebViewController> web_;
  std::int64_t pointer_ = 0;
};

const char* const kSquarePage =
    "<html><body style=\"margin:0;background:#fff\">"
    "<div style=\"position:absolute;left:10px;top:10px;width:100px;height:100px;background:#f00\"></div>"
    "</body></html>";

// Escapes just the characters the test pages need: an unescaped '#' would start the fragment and
// cut the page off, and a bare '%' would read as an escape. So "#f00" becomes "%23f00".
std::string dataUrl(const std::string& html) {
  std::string url = "data:text/html,";
  for (const char c : html) {
    if (c == '#' || c == '%' || c == ' ' || c == '"') {
      // Room for '%', two hex digits and the terminating null.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      url += escaped;
    } else {
      url += c;
    }
  }
  return url;
}

class WebViewPixels : public ::testing::TestWithParam<double> {};

TEST_P(WebViewPixels, ShowsThePageInTheView) {
  const double ratio = GetParam();
  Bed bed(ratio);
  ASSERT_TRUE(bed.web().available());
  bed.load(dataUrl(kSquarePage));
  // Turns page coordinates into device pixels: 60 is pixel 60 at ratio 1 and pixel 120 at ratio 2.
  const auto at = [ratio](double logical) { return static_cast<int>(logical * ratio); };
  EXPECT_TRUE(bed.pixelBecomes(at(60), at(60), 0xffff0000)) << std::hex << bed.view().pixel(at(60), at(60));
  EXPECT_TRUE(bed.pixelBecomes(at(150), at(150), 0xffffffff)) << std::hex << bed.view().pixel(at(150), at(150));
  // The square's edge falls where the page puts it, at the view's scale.
  EXPECT_EQ(bed.view().pixel(at(111), at(60)), 0xffffffff);
  EXPECT_EQ(bed.view().pixel(at(109), at(60)), 0xffff0000);
}

INSTANTIATE_TEST_SUITE_P(Ratios, WebViewPixels, ::testing::Values(1.0, 2.0));

TEST(WebViewScripts, AnswerAsJsonOrFail) {
  Bed bed;
  bed.loadHtml("<html><body>scripts</body></html>");
  struct Case {
    const char* script;
    std::optional<std::string> json;
  };
  // null is a JSON value and comes back as text, while undefined and functions have no JSON form
  // and give nullopt.
  const Case cases[] = {
      {"1+1", "2"},
      {"({a: 1, b: [true, 'x']})", R"({"a":1,"b":[true,"x"]})"},
      {"'text'", "\"text\""},
      {"undefined", std::nullopt},
      {"(function () {})", std::nullopt},
      {"null", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(bed.eval(c.script), c.json) << c.script;
  // A thrown error must fail the future and carry the script's own message, both here and for the
  // call below that returns no result.
  EXPECT_NE(bed.failure(bed.web().runJavaScriptReturningResult("throw new Error('boom at line')")).find("boom at line"),
            std::string::npos);
  EXPECT_NE(bed.failure(bed.web().runJavaScript("nothingHere.call()")).find("nothingHere"), std::string::npos);
  bed.await(bed.web().runJavaScript("window.ran = 7"));
  EXPECT_EQ(bed.eval("window.ran"), "7");
}

TEST(WebViewScripts, ChannelsReceivePostedTexts) {
  Bed bed;
  bed.loadHtml("<html><body>channels</body></html>");
  std::vector<std::string> got;
  bed.await(bed.web().addScriptChannel("Kestrel", [&](const std::string& text) { got.push_back(text); }));
  // In the current page at once, and in every later one.
  bed.await(bed.web().runJavaScript("Kestrel.postMessage('first'); Kestrel.postMessage(42)"));
  ASSERT_TRUE(bed.waitFor([&] { return got.size() == 2; }));
  // The number arrives as the text "42", since a channel's handler takes strings.
  EXPECT_EQ(got, (std::vector<std::string>{"first", "42"}));
  bed.loadHtml("<html><body><script>Kestrel.postMessage('from the page')</script></body></html>");
  ASSERT_TRUE(bed.waitFor([&] { return got.size() == 3; }));
  EXPECT_EQ(got.back(), "from the page");
}

TEST(WebViewScripts, DocumentStartScriptsRunUntilRemoved) {
  Bed bed;
  EXPECT_TRUE(bed.await(bed.web().supportsDocumentStartScripts()));
  // Counts its own runs, so the "1" below shows that it ran exactly once for the page, and ran
  // before the page's script copied the value.
  const std::string id = bed.await(bed.web().addDocumentStartScript("window.early = (window.early || 0) + 1"));
  // Before the page's own script runs.
  bed.loadHtml("<html><body><script>window.seen = window.early</script></body></html>");
  EXPECT_EQ(bed.eval("window.seen"), "1");
  bed.await(bed.web().removeUserScript(id));
  bed.loadHtml("<html><body>again</body></html>");
  // The new page has a fresh window object and the script is gone, so the variable is undefined
  // and gives nullopt.
  EXPECT_EQ(bed.eval("window.early"), std::nullopt);
}

TEST(WebViewInput, AClickReachesThePage) {
  Bed bed;
  std::vector<std::string> got;
  bed.await(bed.web().addScriptChannel("Clicks", [&](const std::string& text) { got.push_back(text); }));
  bed.loadHtml(
      "<html><body style=\"margin:0\"><button style=\"width:200px;height:200px\" "
      "onclick=\"Clicks.postMessage('clicked ' + event.clientX + ',' + event.clientY)\">press</button></body></html>");
  // The page shows before it takes input at the right place.
  ASSERT_TRUE(bed.shown());
  bed.click({50, 70});
  ASSERT_TRUE(bed.waitFor([&] { return !got.empty(); }));
  // The button fills the 200 by 200 view at ratio 1, so the page must report the very position
  // that was clicked.
  EXPECT_EQ(got.front(), "clicked 50,70");
}

TEST(WebViewInput, QuickClicksAreADoubleClick) {
  Bed bed;
  std::vector<std::string> got;
  bed.await(bed.web().addScriptChannel("Clicks", [&](const std::string& text) { got.push_back(text); }));
  bed.loadHtml(
      "<html><body style=\"margin:0;height:200px\" onclick=\"Clicks.postMessage('click ' + event.detail)\" "
      "ondblclick=\"Clicks.postMessage('double')\">both</body></html>");
  ASSERT_TRUE(bed.shown());
  bed.click({40, 40});
  // One pixel away from the first click and with no wait in between, so both must count as one
  // double click.
  bed.click({41, 40});
  ASSERT_TRUE(bed.waitFor([&] { return got.size() >= 3; }));
  // The second click carries detail 2 and comes before the double click event, as browsers order
  // them.
  EXPECT_EQ(got, (std::vector<std::string>{"click 1", "click 2", "double"}));
}

TEST(WebViewInput, HoverSetsTheCursorAndScrollMovesThePage) {
  Bed bed;
  bed.loadHtml(
      "<html><body style=\"margin:0;height:3000px\">"
      "<a href=\"#x\" style=\"display:block;width:200px;height:50px\">link</a>"
      "<input style=\"display:block;width:200px;height:50px;border:0;padding:0;margin:0\">"
      "<div style=\"height:100px\">plain</div></body></html>");
  ASSERT_TRUE(bed.shown());
  MouseTracker& tracker = PointerDispatcher::instance().mouseTracker();
  struct Case {
    Offset at;
    SystemMouseCursor cursor;
  };
  // The link covers y 0 to 50, the input 50 to 100 and the plain block 100 to 200. The last case
  // goes back to the link, so the cursor has to change again after the arrow.
  for (const Case& c : {Case{{50, 25}, SystemMouseCursor::hand}, Case{{50, 75}, SystemMouseCursor::text},
                        Case{{50, 150}, SystemMouseCursor::arrow}, Case{{60, 20}, SystemMouseCursor::hand}}) {
    bed.hover(c.at);
    EXPECT_TRUE(bed.waitFor([&] { return tracker.cursorOf(1) == c.cursor; }))
        << c.at.dx << "," << c.at.dy << " shows "
        << static_cast<int>(tracker.cursorOf(1).value_or(SystemMouseCursor::none));
  }
  bed.scroll({100, 100}, {0, 120});
  // Scrolling takes effect in the page some time later, so this asks until the offset has left
  // zero; the page is 3000 high in a view of 200.
  EXPECT_TRUE(bed.waitFor([&] {
    const auto y = bed.eval("window.scrollY");
    return y && *y != "0";
  }));
}

TEST(WebViewInput, TypedTextReachesAFocusedField) {
  Bed bed;
  bed.loadHtml(
      "<html><body style=\"margin:0\"><input id=\"field\" style=\"position:absolute;left:0;top:0;width:180px;"
      "height:40px\"></body></html>");
  ASSERT_TRUE(bed.shown());
  bed.click({50, 20});
  // The click gives focus in the page first, and only then is a text client expected on the
  // toolkit's side.
  ASSERT_TRUE(bed.evalBecomes("document.activeElement.id", "\"field\""));
  ASSERT_NE(TextInput::instance().currentClient(), nullptr);
  HardwareKeyboard& keyboard = HardwareKeyboard::instance();
  using K = LogicalKeyboardKey;
  using P = PhysicalKeyboardKey;
  // Mimics a platform that sends a key event and, for a key with text, an editing value as well.
  // Each value holds just the new character with the caret after it, not the whole field, yet the
  // field must collect "hi2".
  const auto type = [&](K logical, P physical, std::optional<std::u16string> character) {
    keyboard.dispatchKeyEvent({.physicalKey = physical, .logicalKey = logical, .character = character});
    if (character)
      TextInput::instance().updateEditingValueFromPlatform(
          {.text = *character, .selection = TextSelection::collapsed(1)});
    keyboard.dispatchKeyEvent({.type = KeyEventType::up, .physicalKey = physical, .logicalKey = logical});
  };
  type(K::keyH, P::keyH, u"h");
  type(K::keyI, P::keyI, u"i");
  type(K::digit2, P::digit2, u"2");
  EXPECT_TRUE(bed.evalBecomes("document.getElementById('field').value", "\"hi2\""));
  // Keys without text act on the field.
  type(K::backspace, P::backspace, std::nullopt);
  EXPECT_TRUE(bed.evalBecomes("document.getElementById('field').value", "\"hi\""));
  // Composed text shows in the field and ends as committed text.
  TextInput::instance().updateEditingValueFromPlatform(
      {.text = u"\u00e9", .selection = TextSelection::collapsed(1), .composing = {0, 1}});
  TextInput::instance().updateEditingValueFromPlatform({.text = u"\u00e9", .selection = TextSelection::collapsed(1)});
  EXPECT_TRUE(bed.evalBecomes("document.getElementById('field').value", "\"hi\u00e9\""));
}

TEST(WebViewNetwork, CookiesAreSetAndReadBack) {
  // Declared before the Bed, so it is destroyed after it and still answers while the web view
  // shuts down.
  testing::LoopbackServer server;
  Bed bed;
  bed.load(server.url("/set?served=yes"));
  const auto cookies = bed.await(bed.web().cookiesFor(server.url("/")));
  ASSERT_EQ(cookies.size(), 1u);
  EXPECT_EQ(cookies[0].name, "served");
  EXPECT_EQ(cookies[0].value, "yes");
  EXPECT_EQ(cookies[0].path, "/");
  // The server sends no Expires or Max-Age, so this is a session cookie without an expiry time.
  EXPECT_FALSE(cookies[0].expires.has_value());

  bed.await(bed.web().setCookie(
      {.name = "given", .value = "1", .domain = "127.0.0.1", .path = "/", .expires = 4102444800.0, .httpOnly = true}));
  bed.load(server.url("/after"));
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // Both cookies must travel with the request for /after: the one the server set and the one set
  // through the controller.
  EXPECT_NE(requests.back().cookie.find("given=1"), std::string::npos) << requests.back().cookie;
  EXPECT_NE(requests.back().cookie.find("served=yes"), std::string::npos) << requests.back().cookie;
  bool found = false;
  for (const WebCookie& c : bed.await(bed.web().cookiesFor(server.url("/")))) {
    if (c.name != "given") continue;
    found = true;
    EXPECT_TRUE(c.httpOnly);
    ASSERT_TRUE(c.expires.has_value());
    EXPECT_NEAR(*c.expires, 4102444800.0, 1);
  }
  EXPECT_TRUE(found);
}

TEST(WebViewNetwork, RequestsCarryHeadersAndFormPosts) {
  testing::LoopbackServer server;
  Bed bed;
  bed.await(bed.web().loadRequest({.url = server.url("/get"), .headers = {{"X-Kestrel", "on"}}}));
  ASSERT_TRUE(bed.waitFor([&] { return bed.finished == 1; }));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("X-Kestrel"), "on");

  // Forgets the first load, so the exact comparisons below cover the form post alone.
  bed.events.clear();
  bed.asked.clear();
  bed.await(bed.web().loadRequest({.url = server.url("/form"), .method = "POST", .body = "a=1&b=two+words%26more"}));
  ASSERT_TRUE(bed.waitFor([&] { return bed.finished == 2; }));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "POST");
  EXPECT_EQ(requests[1].target, "/form");
  // The plus sign stands for a space and %26 for '&' inside a value, so the body must arrive with
  // its encoding intact.
  EXPECT_EQ(requests[1].body, "a=1&b=two+words%26more");
  // Only the submission is told, never the page that posts it.
  EXPECT_EQ(bed.asked, (std::vector<std::string>{server.url("/form")}));
  EXPECT_EQ(bed.events,
            (std::vector<std::string>{"started " + server.url("/form"), "finished " + server.url("/form")}));

  // Only the form body above can be posted; a JSON body must fail with a reason instead of going
  // out altered.
  EXPECT_NE(bed.failure(bed.web().loadRequest({.url = server.url("/json"), .method = "POST", .body = "{\"a\":1}"}))
                .find("cannot send this request body"),
            std::string::npos);
}

TEST(WebViewNetwork, HistoryAndNewWindowsStayInTheView) {
  testing::LoopbackServer server;
  Bed bed;
  bed.load(server.url("/one"));
  EXPECT_FALSE(bed.await(bed.web().canGoBack()));
  bed.load(server.url("/two"));
  EXPECT_TRUE(bed.waitFor([&] { return bed.await(bed.web().title()) == "served"; }));
  EXPECT_TRUE(bed.await(bed.web().canGoBack()));
  EXPECT_NE(std::find(bed.progress.begin(), bed.progress.end(), 100), bed.progress.end());
  EXPECT_NE(std::find(bed.urls.begin(), bed.urls.end(), server.url("/two")), bed.urls.end());
  // Takes a history step that is already under way, waits for one more finished page and gives the
  // address the view ended on.
  const auto move = [&](Future<void> step) {
    const int before = bed.finished;
    bed.await(step);
    EXPECT_TRUE(bed.waitFor([&] { return bed.finished > before; }));
    return bed.await(bed.web().currentUrl());
  };
  EXPECT_EQ(move(bed.web().goBack()), server.url("/one"));
  EXPECT_TRUE(bed.await(bed.web().canGoForward()));
  EXPECT_EQ(move(bed.web().goForward()), server.url("/two"));
  EXPECT_EQ(move(bed.web().reload()), server.url("/two"));

  // A link that opens a new window loads here instead.
  bed.loadHtml("<html><body style=\"margin:0\"><a target=\"_blank\" href=\"" + server.url("/opened") +
                   "\" style=\"display:block;width:200px;height:200px\">open</a></body></html>",
               server.url("/"));
  ASSERT_TRUE(bed.shown());
  const int before = bed.finished;
  bed.click({100, 100});
  ASSERT_TRUE(bed.waitFor([&] { return bed.finished > before; }));
  EXPECT_EQ(bed.await(bed.web().currentUrl()), server.url("/opened"));
  EXPECT_EQ(server.requests().back().target, "/opened");
}

TEST(WebViewScripts, ADisabledScriptModeKeepsPageScriptsFromRunning) {
  Bed bed;
  // Set before the load, so that it already governs the page's first script.
  bed.web().setScriptMode(ScriptMode::disabled);
  bed.loadHtml(
      "<html><head><title>static</title><script>document.title = 'ran'</script></head>"
      "<body><img src=\"data:,\" onerror=\"document.title = 'ran too'\"></body></html>");
  EXPECT_TRUE(bed.waitFor([&] { return bed.await(bed.web().title()) == "static"; }));
  // Scripts of our own fail alike.
  EXPECT_NE(bed.failure(bed.web().runJavaScript("document.title = 'ours'")), "(no error)");
  EXPECT_EQ(bed.await(bed.web().title()), "static");
}

TEST(WebViewNetwork, AClosedPortIsAnErrorWithoutFinish) {
  int port = 0;
  {
    boost::asio::io_context io;
    // Binds a port the system picks and releases it at the end of the block, which leaves an
    // address where nothing listens.
    boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    port = probe.local_endpoint().port();
  }
  Bed bed;
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
  bed.await(bed.web().loadRequest({.url = url}));
  ASSERT_TRUE(bed.waitFor([&] { return !bed.errors.empty(); }));
  EXPECT_EQ(bed.errors[0].url, url);
  EXPECT_FALSE(bed.errors[0].description.empty());
  // A later load finishes; the failed one never did.
  bed.loadHtml("<html><body>next</body></html>");
  // Checked after a later page has finished, which gives a late finish of the failed load time to
  // show up.
  for (const std::string& e : bed.events) EXPECT_NE(e, "finished " + url);

  // An error page for it tells the delegate nothing.
  bed.events.clear();
  bed.await(bed.web().showErrorPage("<html><body style=\"background:#00f\">failed</body></html>", url));
  ASSERT_TRUE(bed.pixelBecomes(100, 100, 0xff0000ff));
  // The message after << is evaluated only if the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(bed.events.empty()) << bed.events.front();
}

TEST(WebViewNavigation, ARefusedNavigationKeepsThePage) {
  Bed bed;
  // Names under .invalid never resolve, so neither address can reach a real host; the first serves
  // only as the base of the given HTML.
  bed.loadHtml("<html><head><title>old</title></head><body>old</body></html>", "http://kestrel.invalid/old");
  bed.allowNavigation = false;
  // Drops what loading the first page may have asked, so that entry 0 is the navigation the script
  // starts.
  bed.asked.clear();
  bed.await(bed.web().runJavaScript("location.href = 'http://kestrel.invalid/new'"));
  ASSERT_TRUE(bed.waitFor([&] { return !bed.asked.empty(); }));
  EXPECT_EQ(bed.asked[0], "http://kestrel.invalid/new");
  EXPECT_EQ(bed.await(bed.web().title()), "old");
  EXPECT_EQ(bed.await(bed.web().currentUrl()), "http://kestrel.invalid/old");
  EXPECT_EQ(bed.eval("document.body.textContent"), "\"old\"");
}

TEST(WebViewProcess, AStoppedProcessFailsPendingScriptsAndRecovers) {
  Bed bed;
  bed.loadHtml("<html><body>before</body></html>");
  // The loop never ends by itself, so this future can complete only because the process is
  // stopped.
  Future<std::optional<std::string>> pending = bed.web().runJavaScriptReturningResult("for (;;) {}");
  bed.web().terminateWebProcess();
  const std::string why = bed.failure(pending);
  EXPECT_NE(why.find("web process stopped"), std::string::npos) << why;
  ASSERT_TRUE(bed.waitFor([&] { return !bed.events.empty() && bed.events.back() == "gone"; }));
  // The same controller must load and draw a page again after its process has gone.
  bed.load(dataUrl(kSquarePage));
  EXPECT_TRUE(bed.pixelBecomes(60, 60, 0xffff0000));
}

}  // namespace
}  // namespace tk
