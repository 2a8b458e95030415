// The Browser on the real web engine, end to end: the test host sends the
// model and the operations over loopback, the page is drawn into a headless
// view, pointer and key input go through the toolkit's dispatchers, and a
// loopback HTTP server answers the page's requests. Real time (the engine
// runs its own processes); every wait is on a condition. Needs an X server
// (xvfb-run); fails without one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/browser/browser_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/registry/socket_fixture.h"
#include "tests/toolkit/webview/loopback_server.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/webview/web_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel::testing {
namespace {

constexpr int64_t kRoot = 1, kBrowserId = 10, kButtonId = 30;
constexpr tk::Color kRed = 0xFFFF0000;
// An upper bound, not a delay: the waits return as soon as their condition holds, so a long value
// costs time in a failing test alone.
constexpr auto kPatience = std::chrono::seconds(30);

// The square covers 10 to 110 on both axes. The pixel checks rely on it: (60, 60) is its middle,
// while (5, 5) and (150, 150) lie outside.
constexpr const char* kSquarePage =
    "<html><body style=\"margin:0;background:#ffffff\"><div style=\"position:absolute;left:10px;top:10px;"
    "width:100px;height:100px;background:#ff0000\"></div></body></html>";
constexpr const char* kBluePage = "<html><body style=\"margin:0;background:#0000ff\"></body></html>";

std::string dataUrl(const std::string& html) {
  std::string out = "data:text/html,";
  // Taken as unsigned char because std::isalnum is undefined for negative values, and because a
  // negative value would print more than two hex digits.
  for (const unsigned char c : html) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the closing zero. A # becomes %23; left as
      // it is, it would start the URL's fragment and cut the page off at its first colour.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      out += escape;
    }
  }
  return out;
}

VEvent eventOf(const testhost::Message& body) {
  VEvent event;
  WidgetWireReader(body, 0).fields(event);
  return event;
}

class BrowserEngineTest : public SocketTest {
 protected:
  BrowserEngineTest() : SocketTest(tk::ClockMode::real) {
    tk::useEphemeralWebData();
    registerWidgetOps();
    // The same 400 by 300 as the root composite that show() sends, so model coordinates can be
    // used directly as view pixels and click positions.
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{400, 300});
    // The host's answers to Location/changing, given on its own thread at once.
    verdictTrue_ = testhost::tagged(TaggedValue(TaggedMap{{"doit", true}}));
    verdictFalse_ = testhost::tagged(TaggedValue(TaggedMap{{"doit", false}}));
    // Runs on the host's thread while the test's own thread runs the loop. What both touch is
    // therefore atomic (the verdict), locked (the times), or set before this call (the two
    // answers).
    host.setResponder([this](const testhost::Message& message) {
      std::vector<testhost::Message> out;
      std::vector<testhost::Frame> entries;
      // A message may carry a batch of frames or a single one. Both end up in one list; a message
      // that is neither leaves it empty and gets no answer.
      if (auto batch = testhost::parseBatch(message)) {
        entries = *batch;
      } else if (auto frame = testhost::parseFrame(message)) {
        entries.push_back(*frame);
      }
      const auto now = std::chrono::steady_clock::now();
      for (const auto& f : entries) {
        {
          const std::lock_guard lock(timesMutex_);
          // try_emplace keeps the first time heard on a channel, and later frames do not move it.
          firstHeard_.try_emplace(f.channel, now);
        }
        const int verdict = verdict_.load();
        // A verdict of 0 sends nothing, which leaves the navigation waiting for an answer that
        // does not come.
        if (f.channel == channel::kLocationChanging && verdict != 0) {
          out.push_back(testhost::frameTo(type::kBrowser, f.id, channel::kLocationchangingResult,
                                          verdict > 0 ? verdictTrue_ : verdictFalse_));
        }
      }
      return out;
    });
  }
  ~BrowserEngineTest() override {
    // The scale is shared beyond this fixture, and one test sets it to 1.5. Without the reset, the
    // tests after it would run scaled.
    appScaleNotifier().setValue(1.0);
    // The view is let go here, while the base class and its engine are still whole.
    view_.reset();
  }

  // Runs the loop and the frames until done or the patience is spent.
  bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      // Waits in short slices, so that frames are pumped even while no event arrives. A page can
      // change what is drawn, and a condition on pixels would otherwise not see it.
      engine_.loop().runUntil([&] { return done(); }, 20'000);
      tk::WidgetsBinding::instance().pump();
      engine_.loop().runUntilIdle();
      // Asked again after the frame, because the pump itself may have made the condition true.
      if (done()) return true;
    }
    return false;
  }

  void show(const RecordBytes& browser, bool withButton = false) {
    RecordBytes root;
    // The number written is the count of children plus one: 2 for the browser alone, 3 with the
    // button. It has to agree with the refs that follow.
    root.field(1025).varint(withButton ? 3 : 2).ref(kBrowserId);
    if (withButton) root.ref(kButtonId);
    rect(root, 0, 0, 400, 300);
    WireMessage message;
    message.whole(type::kComposite, kRoot, 1, root).whole(type::kBrowser, kBrowserId, 1, browser);
    if (withButton) {
      RecordBytes button;
      button.field(325).string("Press");
      // Placed right of the browser, which ends at x = 300, so a click on the button cannot land
      // on the page. Its centre is (310 + 40, 250 + 15) = (350, 265).
      rect(button, 310, 250, 80, 30);
      button.field(1160).byte(2).field(6208).zigzag(8);
      message.whole(type::kButton, kButtonId, 1, button);
    }
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    // The content below is built from the registry's value for the root, so both values have to
    // have arrived first.
    ASSERT_TRUE(waitUntil([] {
      return VRegistry::instance().valueAt(WidgetKey::of(type::kBrowser, kBrowserId)) != nullptr &&
             VRegistry::instance().valueAt(WidgetKey::of(type::kComposite, kRoot)) != nullptr;
    }));
    const ThemeData theme = sceneTheme({});
    // The white box gives the area outside the page a known colour, and the top left alignment
    // puts the page's origin at pixel (0, 0).
    view_->setContent(tk::make<Theme>(
        theme, tk::make<tk::ColoredBox>(0xFFFFFFFF,
                                        tk::make<ControlOverlay>(tk::make<tk::Align>(
                                            tk::Alignment::topLeft(), mapWidgetFromValue(VRegistry::instance().valueAt(
                                                                          WidgetKey::of(type::kComposite, kRoot))))))));
    tk::WidgetsBinding::instance().pump();
  }
  void showUrl(const std::string& url, std::vector<std::string> functions = {}, bool withButton = false) {
    RecordBytes browser;
    if (!functions.empty()) {
      // The count is again written plus one, so a single function is announced as 2. With no
      // functions the field is left out altogether.
      browser.field(192).varint(functions.size() + 1);
      for (const auto& f : functions) browser.string(f);
    }
    browser.field(195).string(url);
    rect(browser, 0, 0, 300, 180);
    show(browser, withButton);
  }

  void op(int64_t channel, const TaggedMap& body) {
    host.send(testhost::frameTo(type::kBrowser, kBrowserId, channel, testhost::tagged(TaggedValue(body))));
  }
  // The sequence number goes up before it is sent, so the first navigation carries 1 and no number
  // is used twice in a test.
  void navigate(const std::string& url) { op(channel::kNavigate, {{"seq", ++seq_}, {"url", tk::utf8ToUtf16(url)}}); }

  // Gives what the host has heard so far, not just what is new. To wait for one more event, a test
  // takes the count first and then waits for that count plus one.
  std::vector<testhost::Frame> heard(int64_t channel) { return testhost::framesOn(host, channel); }
  bool awaitCount(int64_t channel, size_t n) {
    return waitUntil([&] { return heard(channel).size() >= n; });
  }
  std::vector<std::string> texts(int64_t channel) {
    std::vector<std::string> out;
    for (const auto& f : heard(channel)) {
      const VEvent e = eventOf(f.body);
      // A missing text is spelled out, so that a comparison can tell it from an empty one.
      out.push_back(e.text ? tk::utf16ToUtf8(*e.text) : "<none>");
    }
    return out;
  }
  // Waits for the reply to reqId on "evaluate/result".
  std::optional<TaggedValue> evaluate(int64_t reqId, const std::u16string& script) {
    op(channel::kEvaluate, {{"reqId", reqId}, {"script", script}});
    std::optional<TaggedValue> found;
    waitUntil([&] {
      // Earlier replies stay in the list, so the right one is found by its reqId and not by its
      // position. If none arrives in time, the result is empty.
      for (const auto& f : heard(channel::kEvaluateResult)) {
        TaggedValue reply = TaggedValues::decode(f.body);
        const TaggedValue* id = reply.find("reqId");
        if (id != nullptr && id->isInt() && id->asInt() == reqId) found = reply;
      }
      return found.has_value();
    });
    return found;
  }
  // Waits until the page's script gives the value.
  bool evaluatesTo(const std::u16string& script, const TaggedValue& expected) {
    std::optional<TaggedValue> last;
    const bool ok = waitUntil([&] {
      // Every try sends the script again under a new reqId, so a late reply to an earlier try is
      // not mistaken for this one. The script may run many times and should therefore just read.
      // The numbers start at 101, clear of the small ones the tests choose themselves.
      last = evaluate(++reqId_, script);
      // A reply with an error has no value, so it counts as not yet and the script is tried again.
      return last && last->find("value") != nullptr && *last->find("value") == expected;
    });
    return ok;
  }
  bool pixelBecomes(int x, int y, tk::Color color) {
    // The page is drawn some time after its events are heard, so the pixel is polled instead of
    // read once.
    return waitUntil([&] { return static_cast<tk::HeadlessView&>(*view_).pixel(x, y) == color; });
  }
  tk::Color pixel(int x, int y) { return static_cast<tk::HeadlessView&>(*view_).pixel(x, y); }
  void click(tk::Offset at) {
    // Down and up share one pointer number, and the next click gets a new one.
    ++pointer_;
    for (const tk::PointerEventType type : {tk::PointerEventType::down, tk::PointerEventType::up}) {
      tk::PointerEventData d;
      d.type = type;
      d.timeStamp = engine_.loop().nowMicros();
      d.device = 1;
      d.pointer = pointer_;
      d.position = at;
      d.buttons = type == tk::PointerEventType::down ? tk::kPrimaryButton : 0;
      d.down = type == tk::PointerEventType::down;
      static_cast<tk::HeadlessView&>(*view_).dispatchPointer(d);
    }
    // Lets the toolkit deal with the click. The page's own reaction comes later and has to be
    // waited for.
    engine_.loop().runUntilIdle();
  }
  std::chrono::steady_clock::time_point firstHeard(int64_t channel) {
    const std::lock_guard lock(timesMutex_);
    // at() throws if the channel has not been heard, so wait for its first frame before asking.
    return firstHeard_.at(channel);
  }
  // Searches the view's element tree for the state object on each call, and gives null when no
  // browser is shown.
  BrowserImpl* browser() {
    BrowserImpl* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e)) {
        if (auto* s = dynamic_cast<BrowserImpl*>(&se->state())) found = s;
      }
      return found == nullptr;
    });
    return found;
  }

  std::unique_ptr<tk::View> view_;
  std::atomic<int> verdict_{1};  // 1 allow, -1 refuse, 0 no answer
  int64_t seq_ = 0;
  int64_t reqId_ = 100;
  int64_t pointer_ = 0;

 private:
  testhost::Message verdictTrue_, verdictFalse_;
  std::mutex timesMutex_;
  std::map<int64_t, std::chrono::steady_clock::time_point> firstHeard_;
};

TEST_F(BrowserEngineTest, APageShowsAfterItsLocationAndCompletion) {
  showUrl(dataUrl(kSquarePage));
  ASSERT_TRUE(awaitCount(channel::kLocationChanged, 1));
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  EXPECT_TRUE(pixelBecomes(60, 60, kRed));
  // Checked after the square has appeared. Before that, these two would pass on an empty view as
  // well.
  EXPECT_NE(pixel(150, 150), kRed);
  EXPECT_NE(pixel(5, 5), kRed);
}

TEST_F(BrowserEngineTest, AtAppScaleOneAndAHalfThePageKeepsItsPlace) {
  // Set before the page is shown, so the page is laid out at this scale from the start.
  appScaleNotifier().setValue(1.5);
  showUrl(dataUrl(kSquarePage));
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  EXPECT_TRUE(pixelBecomes(60, 60, kRed));
  // Together these points rule out a wrongly scaled page. At 1.5 times the size the square would
  // reach from 15 to 165 and cover (115, 115); shrunk by the same factor it would end near 73 and
  // miss (105, 105).
  EXPECT_TRUE(pixelBecomes(105, 105, kRed));
  EXPECT_NE(pixel(115, 115), kRed);
  EXPECT_NE(pixel(5, 5), kRed);
}

TEST_F(BrowserEngineTest, ANavigationWithoutAVerdictGoesAfter300Ms) {
  verdict_ = 0;
  showUrl(dataUrl(kSquarePage));
  ASSERT_TRUE(awaitCount(channel::kLocationChanging, 1));
  ASSERT_TRUE(awaitCount(channel::kLocationChanged, 1));
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  // Both times are taken as the host hears the events, so their distance can differ a little from
  // the wait itself. The bound of 290 leaves 10 ms for that.
  EXPECT_GE(firstHeard(channel::kProgressCompleted) - firstHeard(channel::kLocationChanging),
            std::chrono::milliseconds(290));
  EXPECT_TRUE(pixelBecomes(60, 60, kRed));
}

TEST_F(BrowserEngineTest, ARefusedNavigationKeepsThePage) {
  showUrl(dataUrl(kSquarePage));
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  ASSERT_TRUE(pixelBecomes(60, 60, kRed));
  verdict_ = -1;
  // Showing the page already raised the event, so the count is taken before the refused navigation
  // and one more is awaited.
  const size_t changing = heard(channel::kLocationChanging).size();
  navigate(dataUrl(kBluePage));
  ASSERT_TRUE(awaitCount(channel::kLocationChanging, changing + 1));
  // The page answers scripts, so it has settled on its old document.
  EXPECT_TRUE(evaluatesTo(u"document.body.style.background", TaggedValue(u"rgb(255, 255, 255)")));
  // Read once and not polled: the script check above has shown that the old document is still in
  // place, and a poll would also pass if the square were just slow to go.
  EXPECT_EQ(pixel(60, 60), kRed);
  // Looks at all location changes so far: a single one naming the blue page would mean that the
  // refusal was passed over.
  for (const std::string& changed : texts(channel::kLocationChanged)) EXPECT_EQ(changed, dataUrl(kSquarePage));
}

TEST_F(BrowserEngineTest, AModelFileAddressLoadsNothing) {
  const auto path = std::filesystem::temp_directory_path() / "kestrel_browser_model_file.html";
  std::ofstream(path) << kSquarePage;
  showUrl("file://" + path.string());
  // The host's own navigation is the first the page is asked to make.
  navigate(dataUrl(kBluePage));
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  const auto changing = texts(channel::kLocationChanging);
  ASSERT_FALSE(changing.empty());
  // rfind with position 0 is a test for the prefix. Had the model's file address been tried, the
  // first entry would start with file: instead.
  EXPECT_EQ(changing[0].rfind("data:", 0), 0u);
  EXPECT_TRUE(pixelBecomes(60, 60, 0xFF0000FF));
  std::filesystem::remove(path);
}

TEST_F(BrowserEngineTest, ScriptsAnswerTheirValueOrTheirError) {
  showUrl(dataUrl(kSquarePage));
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  const auto sum = evaluate(7, u"1+1");
  ASSERT_TRUE(sum);
  // The whole reply is compared, so an error entry beside the value would fail as well.
  EXPECT_EQ(*sum, TaggedValue(TaggedMap{{"reqId", 7}, {"value", 2}}));
  const auto thrown = evaluate(8, u"throw new Error('boom')");
  ASSERT_TRUE(thrown);
  ASSERT_NE(thrown->find("error"), nullptr);
  EXPECT_NE(tk::utf16ToUtf8(thrown->find("error")->asText()).find("boom"), std::string::npos);
  EXPECT_EQ(thrown->find("value"), nullptr);
}

TEST_F(BrowserEngineTest, AClickOnThePageCallsABoundFunction) {
  showUrl(dataUrl("<html><body style=\"margin:0\"><button id=\"b\" style=\"position:absolute;left:0;top:0;"
                  "width:120px;height:60px\" onclick=\"hostFn(1,'a',[true])\">call</button></body></html>"),
          {"hostFn"});
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  // The click handler calls hostFn, so the test waits until the page knows it. A click before that
  // would raise a script error instead of a call.
  ASSERT_TRUE(evaluatesTo(u"typeof window.hostFn", TaggedValue(u"function")));
  click({60, 30});
  ASSERT_TRUE(awaitCount(channel::kBrowserFunctionCall, 1));
  // The arguments must keep their kinds and nesting across the page, the browser and the wire: a
  // number, a string, and a list holding a boolean.
  EXPECT_EQ(
      TaggedValues::decode(heard(channel::kBrowserFunctionCall)[0].body),
      TaggedValue(TaggedMap{{"name", u"hostFn"},
                            {"args", TaggedValue(TaggedValue::List{1, u"a", TaggedValue(TaggedValue::List{true})})}}));
}

TEST_F(BrowserEngineTest, TextTypedIntoAPageFieldReadsBack) {
  showUrl(
      dataUrl("<html><body style=\"margin:0\"><input id=\"field\" style=\"position:absolute;left:0;top:0;"
              "width:180px;height:40px\"></body></html>"));
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  click({50, 20});
  // Waits until the page itself reports the focus, since the letters go to whichever element has
  // it.
  ASSERT_TRUE(evaluatesTo(u"document.activeElement.id", TaggedValue(u"field")));
  ASSERT_NE(tk::TextInput::instance().currentClient(), nullptr);
  using K = tk::LogicalKeyboardKey;
  using P = tk::PhysicalKeyboardKey;
  for (const auto& [logical, physical, character] :
       {std::tuple{K::keyH, P::keyH, u"h"}, std::tuple{K::keyI, P::keyI, u"i"}}) {
    tk::KeyEvent down;
    down.logicalKey = logical;
    down.physicalKey = physical;
    down.character = std::u16string(character);
    tk::HardwareKeyboard::instance().dispatchKeyEvent(down);
    tk::TextEditingValue value;
    value.text = character;
    value.selection = tk::TextSelection::collapsed(1);
    // Each value holds just the newly typed letter with the caret after it, yet the page must end
    // with both. The i is therefore added to the field and does not replace the h.
    tk::TextInput::instance().updateEditingValueFromPlatform(value);
    tk::KeyEvent up = down;
    up.type = tk::KeyEventType::up;
    // The release is copied from the press, but it carries no character.
    up.character.reset();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(up);
  }
  EXPECT_TRUE(evaluatesTo(u"document.getElementById('field').value", TaggedValue(u"hi")));
}

TEST_F(BrowserEngineTest, APageFileReportsEachOfItsThreeTitles) {
  const auto path = std::filesystem::temp_directory_path() / "kestrel_browser_titles.html";
  std::ofstream(path) << "<html><head><title>One</title></head><body><script>"
                         "setTimeout(function(){document.title='Two';"
                         "setTimeout(function(){document.title='Three';},200);},200);"
                         "</script></body></html>";
  showUrl("about:blank");
  // The file is opened by the host's own navigation and not by the model's address, which does not
  // load files.
  navigate("file://" + path.string());
  ASSERT_TRUE(awaitCount(channel::kTitleChanged, 3));
  // Late readings of the same titles add nothing.
  ASSERT_TRUE(evaluatesTo(u"document.title", TaggedValue(u"Three")));
  // An exact comparison: a title reported twice, or one from the blank page, would fail here.
  EXPECT_EQ(texts(channel::kTitleChanged), (std::vector<std::string>{"One", "Two", "Three"}));
  std::filesystem::remove(path);
}

TEST_F(BrowserEngineTest, CookiesFormPostsAndAClosedPortOverLoopbackHttp) {
  tk::testing::LoopbackServer server;
  showUrl("about:blank");
  navigate(server.url("/set?flavour=oat"));
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  // The three cookie operations are sent without waiting in between. The last one reads what the
  // second one set, so they must take effect in the order sent.
  op(channel::kGetCookie, {{"reqId", 1}, {"name", u"flavour"}, {"url", tk::utf8ToUtf16(server.url("/"))}});
  op(channel::kSetCookie, {{"reqId", 2}, {"name", u"k"}, {"value", u"v"}, {"domain", u"127.0.0.1"}, {"path", u"/"}});
  op(channel::kGetCookie, {{"reqId", 3}, {"name", u"k"}, {"url", tk::utf8ToUtf16(server.url("/"))}});
  ASSERT_TRUE(awaitCount(channel::kCookie, 3));
  std::vector<std::string> cookies;
  for (const auto& f : heard(channel::kCookie)) {
    const VEvent e = eventOf(f.body);
    cookies.push_back(std::to_string(e.detail.value_or(-1)) + "=" + (e.text ? tk::utf16ToUtf8(*e.text) : "<none>"));
  }
  // The part before the = is the request's id. Setting a cookie answers true, while reading one
  // answers its value.
  EXPECT_EQ(cookies, (std::vector<std::string>{"1=oat", "2=true", "3=v"}));

  op(channel::kNavigate, {{"seq", ++seq_}, {"url", tk::utf8ToUtf16(server.url("/post"))}, {"postData", u"a=1&b=two"}});
  // The request is looked for at the server, because an event from the browser would not show the
  // method or the body.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& r : server.requests())
      if (r.method == "POST" && r.target == "/post") return true;
    return false;
  }));
  for (const auto& r : server.requests()) {
    if (r.method == "POST") {
      EXPECT_EQ(r.body, "a=1&b=two");
    }
  }

  // A port nobody listens on.
  std::string closed;
  {
    boost::asio::io_context io;
    // Port 0 lets the system pick a free port. The acceptor closes at the end of the block, and
    // the address is then one where nothing listens.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    closed = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port()) + "/";
  }
  // Lets the cookie page and the post both complete first, so that a late completion is not
  // counted for the failing address.
  ASSERT_TRUE(waitUntil([&] { return heard(channel::kProgressCompleted).size() >= 2; }));
  const size_t completed = heard(channel::kProgressCompleted).size();
  navigate(closed);
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, completed + 1));
  EXPECT_TRUE(evaluatesTo(u"document.title", TaggedValue(u"The page could not be loaded")));
  // Asked after the title check has given a second event time to arrive: a failed load must
  // complete exactly once.
  EXPECT_EQ(heard(channel::kProgressCompleted).size(), completed + 1);
}

TEST_F(BrowserEngineTest, AStoppedWebProcessAnswersItsScriptAndTheNextNavigationLoads) {
  showUrl(dataUrl(kBluePage), {}, true);
  ASSERT_TRUE(awaitCount(channel::kProgressCompleted, 1));
  // The loop has no end, so the script cannot answer by itself. Any reply must come from the
  // process being stopped.
  op(channel::kEvaluate, {{"reqId", 9}, {"script", u"for(;;){}"}});
  ASSERT_TRUE(handled());  // the script is on its way to the page
  ASSERT_NE(browser(), nullptr);
  browser()->controller()->terminateWebProcess();
  ASSERT_TRUE(awaitCount(channel::kEvaluateResult, 1));
  const TaggedValue reply = TaggedValues::decode(heard(channel::kEvaluateResult)[0].body);
  // The pending request is answered under its own id with an error, so a caller waiting for it is
  // not left hanging.
  EXPECT_EQ(reply.find("reqId")->asInt(), 9);
  EXPECT_NE(reply.find("error"), nullptr);
  ASSERT_TRUE(waitUntil([&] { return browser()->showsStoppedFace(); }));

  // The centre of the button beside the browser: the rest of the window must still react while the
  // page is stopped.
  click({350, 265});
  EXPECT_TRUE(awaitCount(channel::kSelectionSelection, 1));

  const size_t changed = heard(channel::kLocationChanged).size();
  navigate(dataUrl(kSquarePage));
  ASSERT_TRUE(awaitCount(channel::kLocationChanged, changed + 1));
  // The stopped face has to be gone once the new location is reported, and the pixel check then
  // shows that the page is really drawn again.
  EXPECT_FALSE(browser()->showsStoppedFace());
  EXPECT_TRUE(pixelBecomes(60, 60, kRed));
}

}  // namespace
}  // namespace kestrel::testing
