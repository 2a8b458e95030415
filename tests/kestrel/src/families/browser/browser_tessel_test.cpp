// The Browser's rules on a fake web view: the test host sends the model and
// the host operations as real frames over loopback, the fake records what
// the Browser asks of its page and fires the page's events, and the host
// reads the events and replies that come back. Time is the fake clock.
#include "kestrel/src/families/browser/browser_tessel.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/families/browser/browser_scrollbar_style.h"
#include "kestrel/src/families/browser/page_json.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/families/browser/fake_web_view.h"
#include "toolkit/foundation/utf.h"

namespace kestrel::testing {
namespace {

// Also the default id of show, op and browser. The failure test spells it out in its expected log
// line ("Browser 10: load failed"), so a new value needs a change there too.
constexpr int64_t kId = 10;
// What the fake's page element paints.
constexpr tk::Color kPageGreen = 0xFF00AA00;

struct Model {
  std::vector<std::string> functions;
  std::optional<bool> javascript;
  std::optional<std::string> text;
  std::optional<std::string> url;
  std::optional<bool> visible;
};

// Writes just the fields that are set. The 300 by 180 bounds are what the pixel probes and the
// app-scale sizes below are worked out from, so a change here moves those numbers as well.
RecordBytes fieldsOf(const Model& m, bool withBounds = true) {
  RecordBytes r;
  if (!m.functions.empty()) {
    // The count goes out one higher than the number of names: {"f", "g"} is written as 3, then
    // "f", then "g". An empty list writes no field at all.
    r.field(192).varint(m.functions.size() + 1);
    for (const auto& f : m.functions) r.string(f);
  }
  if (m.javascript) r.boolean(193, *m.javascript);
  if (m.text) r.field(194).string(*m.text);
  if (m.url) r.field(195).string(*m.url);
  if (withBounds) rect(r, 0, 0, 300, 180);
  if (m.visible) r.boxedBoolean(1169, *m.visible);
  return r;
}

VEvent eventOf(const testhost::Message& body) {
  VEvent event;
  WidgetWireReader(body, 0).fields(event);
  return event;
}

// The placeholder keeps an event without text apart from one whose text is empty; a list
// comparison would otherwise take them for the same.
std::string textOf(const VEvent& event) { return event.text ? tk::utf16ToUtf8(*event.text) : "<none>"; }

// Each test drives a Browser from two sides, as the host through op and changeModel and as the
// page through log, and then reads what the host heard. The default factory gives every web view
// the same log, so a test that must tell two browsers' pages apart replaces the factory before it
// shows them.
class BrowserTest : public FamilyTest {
 protected:
  BrowserTest() {
    // log has a default initialiser, so it is already set when this body runs. The lambda holds
    // its own shared pointer, which keeps the log alive for as long as the factory or a fake still
    // uses it.
    tk::WebViewFactory::current().replace([log = log] { return std::make_unique<FakeWebView>(log); });
    registerWidgetOps();
  }
  ~BrowserTest() override {
    // The app-scale test ends with 1.25; this puts the value back to 1.0 before the next test.
    appScaleNotifier().setValue(1.0);
    // Calls the fake never answered end by their time-out, not with the
    // loop: the browsers go (their queued calls are answered), then the
    // running ones time out.
    view_->setContent(tk::make<tk::SizedBox>(0.0, 0.0));
    pump();
    // The division turns the limit into milliseconds: ten seconds held as 10,000,000 microseconds
    // become 10,000.
    advanceMs(browser_limits::kCallTimeout / 1000);
  }

  // Puts one browser on the scene, bounds included. It has to come before changeModel and browser,
  // which work on a browser that exists.
  void show(const Model& model, int64_t id = kId) { showScene({SceneModel{type::kBrowser, id, fieldsOf(model)}}); }
  // Sends a change without bounds, so the size given by show is not part of it. It addresses kId
  // alone; a second browser in a scene cannot be changed through it.
  void changeModel(const Model& model) { change(type::kBrowser, kId, fieldsOf(model, false)); }
  BrowserImpl* browser(int64_t id = kId) { return stateOf<BrowserImpl>(id); }

  // A host operation, handled (and its immediate replies sent) on return.
  void op(int64_t channel, const TaggedMap& body, int64_t id = kId) {
    host.send(testhost::frameTo(type::kBrowser, id, channel, testhost::tagged(TaggedValue(body))));
    // A failed ASSERT in a void helper returns from the helper and not from the test, so after a
    // failure here the test goes on and may report follow-up failures.
    ASSERT_TRUE(handled());
    pump();
  }
  // The common case with both fields well formed. Tests of a missing or badly typed seq, of
  // headers or of post data build the map themselves and call op.
  void navigate(int64_t seq, const std::string& url) {
    op(channel::kNavigate, {{"seq", seq}, {"url", tk::utf8ToUtf16(url)}});
  }

  // Returns what the channel has carried since the start of the test, not since the last call, so
  // later expectations in a test repeat the earlier entries. It reads channels that carry event
  // records; those that carry a tagged map go through replies.
  std::vector<VEvent> events(int64_t channel) {
    std::vector<VEvent> out;
    for (const auto& body : heard(channel)) out.push_back(eventOf(body));
    return out;
  }
  std::vector<std::string> texts(int64_t channel) {
    std::vector<std::string> out;
    for (const auto& e : events(channel)) out.push_back(textOf(e));
    return out;
  }
  // For the channels whose body is a tagged map, such as kEvaluateResult and kBrowserFunctionCall.
  // Cookie answers are event records and are read with events instead.
  std::vector<TaggedValue> replies(int64_t channel) {
    std::vector<TaggedValue> out;
    for (const auto& body : heard(channel)) out.push_back(TaggedValues::decode(body));
    return out;
  }
  // Address loads in the order the page got them. Texts shown as HTML are not in this list; they
  // are in log->htmlLoads.
  std::vector<std::string> urlsLoaded() const {
    std::vector<std::string> out;
    for (const auto& r : log->requests) out.push_back(r.url);
    return out;
  }
  // Runs what is ready without moving the fake clock, so a time-out or a delay does not fire here.
  // Tests step over those with advanceMs, which lets them check the last millisecond before a
  // limit.
  void settle() {
    engine_.loop().runUntilIdle();
    pump();
  }

  // Shared, so that a test can still read it after the browser and its web view are gone, as the
  // dispose test does with log->released.
  std::shared_ptr<FakeWebLog> log = std::make_shared<FakeWebLog>();
};

TaggedMap reqBody(int64_t reqId, const std::u16string& script) { return {{"reqId", reqId}, {"script", script}}; }

// ---- model content ------------------------------------------------------------

TEST_F(BrowserTest, TheModelUrlAndTextFollowTheirRules) {
  // loads and html are the complete lists expected from one browser, so an extra load fails a case
  // just as a missing one does.
  struct Case {
    const char* name;
    Model model;
    std::vector<std::string> loads;
    std::vector<std::string> html;
  };
  // An empty address, or one without a scheme, hands over to the text. An address with a scheme
  // decides by itself even when it is not loaded: the file case carries "<p>t</p>" and still shows
  // nothing.
  const std::vector<Case> cases = {
      {"a web address loads", {{}, {}, {}, "https://example.com/"}, {"https://example.com/"}, {}},
      {"a file address loads nothing, nor the text", {{}, {}, "<p>t</p>", "file:///etc/passwd"}, {}, {}},
      {"an address without a scheme gives way to the text", {{}, {}, "<p>t</p>", "example.com"}, {}, {"<p>t</p>"}},
      {"an address that does not parse loads nothing", {{}, {}, {}, "http://a\tb"}, {}, {}},
      {"an empty address gives way to the text", {{}, {}, "<p>u</p>", ""}, {}, {"<p>u</p>"}},
  };
  std::vector<SceneModel> scene;
  // The cases share one scene under the ids 20 to 24, and the loop below finds each browser again
  // by the same sum.
  for (size_t i = 0; i < cases.size(); ++i)
    scene.push_back({type::kBrowser, 20 + static_cast<int64_t>(i), fieldsOf(cases[i].model)});
  // Every browser gets a log of its own here, since a shared one would mix the loads of the cases.
  // It must be in place before showScene creates the web views.
  tk::WebViewFactory::current().replace([] { return std::make_unique<FakeWebView>(std::make_shared<FakeWebLog>()); });
  showScene(scene);
  settle();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    BrowserImpl* state = browser(20 + static_cast<int64_t>(i));
    ASSERT_NE(state, nullptr);
    const FakeWebLog& own = *static_cast<FakeWebView*>(state->controller())->log();
    std::vector<std::string> loads;
    for (const auto& r : own.requests) loads.push_back(r.url);
    EXPECT_EQ(loads, cases[i].loads);
    EXPECT_EQ(own.htmlLoads, cases[i].html);
  }
}

TEST_F(BrowserTest, ARepeatedUrlDoesNotReload) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  // The same address in a new change record must not load again: it would throw away the state of
  // the page the user is on. Comparing the whole list below, and not its last entry, is what shows
  // this.
  changeModel({{}, {}, {}, "https://a.example/"});
  settle();
  EXPECT_EQ(urlsLoaded(), std::vector<std::string>{"https://a.example/"});
  changeModel({{}, {}, {}, "https://b.example/"});
  settle();
  EXPECT_EQ(urlsLoaded(), (std::vector<std::string>{"https://a.example/", "https://b.example/"}));
}

TEST_F(BrowserTest, TheLastOfTwoQuickTextsWins) {
  show({{}, {}, "<p>zero</p>", {}});
  settle();

  // Two texts applied in one turn: the first never reaches the page.
  RecordBytes first, second;
  // The record holds the text field alone, so the two changes differ in nothing but the text.
  first.field(194).string("<p>one</p>");
  second.field(194).string("<p>two</p>");
  // Both versions come from the fixture's counter for this widget, so the second change is newer
  // than the first and any later change is newer than both.
  const uint64_t v1 = ++versions_[kId];
  const uint64_t v2 = ++versions_[kId];
  // One batch carries both frames so that they are handled in the same turn. Two calls of
  // changeModel would be two separate sends, and the first text could reach the page in between.
  host.send(testhost::batch(
      {testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(type::kBrowser, kId, v1, 1, first).bytes()),
       testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(type::kBrowser, kId, v2, 1, second).bytes())}));
  ASSERT_TRUE(handled());
  settle();
  EXPECT_EQ(log->htmlLoads, (std::vector<std::string>{"<p>zero</p>", "<p>two</p>"}));
}

TEST_F(BrowserTest, JavascriptDisabledAtCreationStaysDisabled) {
  // Two browsers with different settings are compared, so each needs its own log; with the shared
  // one the second scriptMode would overwrite the first.
  tk::WebViewFactory::current().replace([] { return std::make_unique<FakeWebView>(std::make_shared<FakeWebLog>()); });
  showScene({SceneModel{type::kBrowser, kId, fieldsOf({{}, false, {}, "https://a.example/"})},
             SceneModel{type::kBrowser, 11, fieldsOf({})}});
  auto logOf = [&](int64_t id) { return static_cast<FakeWebView*>(browser(id)->controller())->log(); };
  EXPECT_EQ(logOf(kId)->scriptMode, tk::ScriptMode::disabled);
  // A model that says nothing about scripts leaves them on; an explicit false is what turns them
  // off.
  EXPECT_EQ(logOf(11)->scriptMode, tk::ScriptMode::unrestricted);
  changeModel({{}, true, {}, "https://a.example/"});
  // Still one call after the change to true: the mode is set at creation, and a later model does
  // not touch it.
  EXPECT_EQ(logOf(kId)->count("setScriptMode"), 1);
  EXPECT_EQ(logOf(kId)->scriptMode, tk::ScriptMode::disabled);
}

// ---- placeholders, page events, titles ----------------------------------------------

TEST_F(BrowserTest, PageEventsBeforeAnyRequestSendOnlyThePageStart) {
  show({});
  // Marks everything sent during creation as heard, so that heardSince below returns just what the
  // page events cause.
  markHeard();
  // The fake runs through a whole page life on a browser that was given neither url nor text. The
  // address, the 40 percent step and the finish stay inside the Browser; the page start alone goes
  // out, as 0 of 100.
  log->urlChanged("about:blank");
  log->pageStarted("about:blank");
  log->progress(40);
  log->pageFinished("about:blank");
  settle();
  const auto heard = heardSince({channel::kLocationChanged, channel::kProgressChanged, channel::kProgressCompleted,
                                 channel::kNavigationState, channel::kTitleChanged});
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].channel, channel::kProgressChanged);
  EXPECT_EQ(eventOf(heard[0].body).x, 0);
  EXPECT_EQ(eventOf(heard[0].body).y, 100);
}

TEST_F(BrowserTest, AboutBlankIsARealPageForAShownTextOnly) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  log->pageFinished("about:blank");  // the web view's own first page
  settle();
  EXPECT_TRUE(heard(channel::kProgressCompleted).empty());

  // The empty url is sent on purpose: it makes the address give way to the text. From then on
  // about:blank is the address of content the host asked for, so its finish is reported where the
  // one above was not.
  changeModel({{}, {}, "<p>hi</p>", ""});
  settle();
  log->pageFinished("about:blank");
  settle();
  EXPECT_EQ(texts(channel::kLocationChanged), std::vector<std::string>{"about:blank"});
  EXPECT_EQ(heard(channel::kProgressCompleted).size(), 1u);
}

TEST_F(BrowserTest, AFinishedPageReportsItsLocationTitleStateZoomStyleAndFunctions) {
  // The title and the history flag are set before the page finishes, because the Browser reads
  // them from the page at that point.
  log->title = "First";
  log->canGoBack = true;
  show({{"f"}, {}, {}, "https://a.example/"});
  settle();
  // Drops the scripts run so far, so the counts below cover this one page load.
  log->scripts.clear();
  log->pageStarted("https://a.example/");
  log->pageFinished("https://a.example/");
  settle();
  EXPECT_EQ(texts(channel::kLocationChanged), std::vector<std::string>{"https://a.example/"});
  EXPECT_EQ(heard(channel::kProgressCompleted).size(), 1u);
  EXPECT_EQ(texts(channel::kTitleChanged), std::vector<std::string>{"First"});
  const auto state = events(channel::kNavigationState);
  ASSERT_EQ(state.size(), 1u);
  // x is 1 for canGoBack, which was set above; y stays 0. The text carries the address of the
  // page.
  EXPECT_EQ(state[0].x, 1);
  EXPECT_EQ(state[0].y, 0);
  EXPECT_EQ(textOf(state[0]), "https://a.example/");
  const auto sources = log->sources();
  // Counts the scripts that contain a part instead of comparing whole sources. Each part is
  // expected exactly once, so a hook installed twice for one page fails as well.
  auto ran = [&](const std::string& part) {
    return std::count_if(sources.begin(), sources.end(),
                         [&](const std::string& s) { return s.find(part) != std::string::npos; });
  };
  EXPECT_EQ(ran("__vintraTitleWatched"), 1);
  // The zoom is written even at scale 1, with six decimals as the number is formatted.
  EXPECT_EQ(ran("document.documentElement.style.zoom=1.000000;"), 1);
  EXPECT_EQ(ran("tessel-scrollbar-style"), 1);
  EXPECT_EQ(ran("window[\"f\"]=function"), 1);
}

TEST_F(BrowserTest, EachDistinctTitleIsReportedOnceUntilTheNextPageStarts) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  // The repeated "One" is dropped, and so is the empty title. The empty title does not count as a
  // change either: the "Two" after it is still the last one reported and is not sent again. That
  // leaves One, Two, Three.
  for (const char* title : {"One", "One", "Two", "", "Two", "Three"}) log->post("VintraBrowserTitle", title);
  // The finished page is asked for its title too, at once and again after 150 ms. Both readings
  // give "Three", which has already been reported, so neither adds an event.
  log->title = "Three";
  log->pageFinished("https://a.example/");
  advanceMs(200);  // and the second reading after 150 ms
  EXPECT_EQ(texts(channel::kTitleChanged), (std::vector<std::string>{"One", "Two", "Three"}));
  // A page start forgets the last title. The next page may have the same one, and the host must
  // hear it for that page too.
  log->pageStarted("https://a.example/b");
  log->post("VintraBrowserTitle", "Three");
  settle();
  EXPECT_EQ(texts(channel::kTitleChanged), (std::vector<std::string>{"One", "Two", "Three", "Three"}));
}

TEST_F(BrowserTest, LoopbackProxyAddressesAreReportedAsTheirTarget) {
  struct Case {
    std::string page;
    std::string reported;
  };
  const std::vector<Case> cases = {
      {"http://localhost:8080/proxy?url=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1", "https://example.com/a?b=1"},
      {"http://127.0.0.1/app/proxy?x=1&url=https://example.com/", "https://example.com/"},
      {"http://127.9.8.7:1/proxy?url=http%3A%2F%2Fother", "http://other"},
      {"http://[::1]:9/proxy?url=https%3A%2F%2Fv6.example", "https://v6.example"},
      {"http://LOCALHOST/proxy?url=a+b", "a b"},
      {"http://example.com/proxy?url=https%3A%2F%2Fevil.example",
       "http://example.com/proxy?url=https%3A%2F%2Fevil.example"},
      {"http://128.0.0.1/proxy?url=x", "http://128.0.0.1/proxy?url=x"},
      {"http://localhost.example.com/proxy?url=x", "http://localhost.example.com/proxy?url=x"},
      {"http://localhost/proxy?url=", "http://localhost/proxy?url="},
      {"http://localhost/proxy", "http://localhost/proxy"},
      {"http://localhost/proxyx?url=x", "http://localhost/proxyx?url=x"},
  };
  show({{}, {}, {}, "https://a.example/"});
  settle();
  std::vector<std::string> expected;
  // The addresses are fired back to back and compared as one list, which also shows that quick
  // changes are neither merged nor reordered.
  for (const Case& c : cases) {
    log->urlChanged(c.page);
    expected.push_back(c.reported);
  }
  settle();
  EXPECT_EQ(texts(channel::kLocationChanged), expected);
}

// ---- navigation verdicts ------------------------------------------------------------

TEST_F(BrowserTest, VerdictsMatchRequestsFirstInFirstOutAndSilenceAllowsAfter300Ms) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  op(channel::kLocationchangingResult, {{"doit", false}});  // nothing pending: dropped
  // The future is the page's question whether it may go on: true allows, false refuses. This one
  // is asked at 0 ms, the next two at 100 ms, and each has its own 300 ms.
  auto first = log->requestNavigation("https://one.example/");
  advanceMs(100);
  // The host is asked about the target of a proxy address, the same form kLocationChanged uses, so
  // its rules see a single spelling.
  auto second = log->requestNavigation("http://localhost/proxy?url=https%3A%2F%2Ftwo.example");
  auto third = log->requestNavigation("https://three.example/");
  EXPECT_EQ(texts(channel::kLocationChanging),
            (std::vector<std::string>{"https://one.example/", "https://two.example", "https://three.example/"}));

  // Verdicts carry no id, so they are matched by order alone: this one answers the oldest request
  // and must leave the second open.
  op(channel::kLocationchangingResult, {{"doit", false}});
  settle();
  ASSERT_TRUE(first.isComplete());
  EXPECT_FALSE(first.get());
  EXPECT_FALSE(second.isComplete());
  op(channel::kLocationchangingResult, {});  // absent doit allows
  settle();
  ASSERT_TRUE(second.isComplete());
  EXPECT_TRUE(second.get());
  EXPECT_FALSE(third.isComplete());

  // The clock stands at 100 ms, so this goes to 399 ms, one short of the third request's limit at
  // 400 ms. The next step reaches it, and silence allows the navigation.
  advanceMs(299);  // the third was asked 100 ms in
  EXPECT_FALSE(third.isComplete());
  advanceMs(1);
  ASSERT_TRUE(third.isComplete());
  EXPECT_TRUE(third.get());
  // A late verdict finds nothing pending and is dropped, not kept for the next.
  op(channel::kLocationchangingResult, {{"doit", false}});
  auto fourth = log->requestNavigation("https://four.example/");
  // Were the late refusal kept, the fourth request would have ended with false. It runs out its
  // own 300 ms and ends with true.
  advanceMs(300);
  ASSERT_TRUE(fourth.isComplete());
  EXPECT_TRUE(fourth.get());
}

TEST_F(BrowserTest, ABadDoitIsDroppedAndLeavesTheVerdictPending) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  auto pending = log->requestNavigation("https://one.example/");
  // The number 0 is not taken for false. The request stays first in line, so the proper verdict
  // below still finds it and refuses it.
  op(channel::kLocationchangingResult, {{"doit", 0}});
  EXPECT_FALSE(pending.isComplete());
  op(channel::kLocationchangingResult, {{"doit", false}});
  ASSERT_TRUE(pending.isComplete());
  EXPECT_FALSE(pending.get());
}

TEST_F(BrowserTest, AVerdictDoesNotWaitBehindASlowScript) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  // The fake leaves this script unanswered, which keeps the browser's operation queue busy. A
  // verdict that had to wait there would come after the 300 ms in which silence allows, and the
  // refusal would be lost.
  op(channel::kEvaluate, reqBody(1, u"while (true) {}"));
  ASSERT_NE(log->pendingEvaluation(), nullptr);
  auto pending = log->requestNavigation("https://one.example/");
  op(channel::kLocationchangingResult, {{"doit", false}});
  ASSERT_TRUE(pending.isComplete());
  EXPECT_FALSE(pending.get());
}

// ---- navigate -----------------------------------------------------------------

TEST_F(BrowserTest, NavigateTakesOnlyRisingSequencesAndEndsTheModelsRule) {
  show({{}, {}, {}, "https://model.example/"});
  settle();
  // Without a seq the operation is dropped. Of the next three, 2 is taken, while 1 and the second
  // 2 are not above it and are dropped too.
  op(channel::kNavigate, {{"url", u"https://noseq.example/"}});
  navigate(2, "https://two.example/");
  navigate(1, "https://one.example/");
  navigate(2, "https://two-again.example/");
  // A seq sent as text is unreadable and does not use up 3, which is why the next line can still
  // take that number.
  op(channel::kNavigate, {{"seq", u"3"}, {"url", u"https://bad.example/"}});
  navigate(3, "no-scheme.example");  // consumes 3, loads nothing
  // A fractional seq is accepted as a number above 3, and the 5 further down still counts as
  // newer. With a text and no url, the text is shown as HTML.
  op(channel::kNavigate, {{"seq", 4.9}, {"text", u"<p>four</p>"}});
  // After an accepted navigate the url of the model no longer loads anything, so this address must
  // be missing from the list below.
  changeModel({{}, {}, {}, "https://model-later.example/"});
  settle();
  EXPECT_EQ(urlsLoaded(), (std::vector<std::string>{"https://model.example/", "https://two.example/"}));
  EXPECT_EQ(log->htmlLoads, std::vector<std::string>{"<p>four</p>"});
  // The same kind of address in the model loads nothing, as the first test shows; the limit is on
  // the model and not on this operation.
  navigate(5, "file:///tmp/page.html");  // the host may open local files
  settle();
  EXPECT_EQ(urlsLoaded().back(), "file:///tmp/page.html");
}

TEST_F(BrowserTest, NavigateSendsCleanHeadersAndPostsTheUtf8Body) {
  show({});
  settle();
  TaggedValue::List headers{u"Accept: text/html", u"no colon",    u": no name",
                            u"  X-Two :  2  ",    u"accept: */*", u"X-Bad: a\r\nX-Injected: b",
                            u"X-\u0001: c",       TaggedValue(7)};
  // The presence of postData makes the request a POST; the body names no method.
  op(channel::kNavigate, {{"seq", 1},
                          {"url", u"https://post.example/form"},
                          {"postData", u"name=J\u00fcrg"},
                          {"headers", TaggedValue(headers)}});
  settle();
  ASSERT_EQ(log->requests.size(), 1u);
  const tk::WebRequest& r = log->requests[0];
  EXPECT_EQ(r.method, "POST");
  // The host sends UTF-16, the page gets UTF-8: the single unit 00FC becomes the two bytes C3 BC.
  EXPECT_EQ(r.body, std::optional<std::string>("name=J\xc3\xbcrg"));
  EXPECT_EQ(r.headers, (std::vector<std::pair<std::string, std::string>>{{"accept", "*/*"}, {"X-Two", "2"}}));

  // Method and body belong to one navigation; the next one without postData is a plain GET again.
  navigate(2, "https://get.example/");
  settle();
  EXPECT_EQ(log->requests.back().method, "GET");
  EXPECT_FALSE(log->requests.back().body);
}

TEST_F(BrowserTest, HistoryReloadAndStopReachThePage) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  // An empty map is enough for these four. None needs a seq, unlike kNavigate.
  op(channel::kBack, {});
  op(channel::kForward, {});
  op(channel::kReload, {});
  op(channel::kStop, {});
  EXPECT_EQ(log->count("goBack"), 1);
  EXPECT_EQ(log->count("goForward"), 1);
  EXPECT_EQ(log->count("reload"), 1);
  EXPECT_EQ(log->count("stopLoading"), 1);
}

TEST_F(BrowserTest, TheHostIsAskedForItsNavigationOnceAfterTheFirstFrame) {
  show({});
  settle();
  // Moves the clock by one frame. The settle before it and this step together must give one
  // request, neither none nor a second.
  advanceMs(16);
  EXPECT_EQ(heard(channel::kNavigateRequest).size(), 1u);
}

TEST_F(BrowserTest, OperationsSentBeforeTheBrowserExistsApplyInOrderOnceItRegisters) {
  // Nothing with this id exists yet, so the frame has to be kept until show creates the browser.
  // The model shown then has no url, so the one load expected below can come from this frame
  // alone.
  host.send(
      testhost::frameTo(type::kBrowser, kId, channel::kNavigate,
                        testhost::tagged(TaggedValue(TaggedMap{{"seq", 1}, {"url", u"https://early.example/"}}))));
  host.send(
      testhost::frameTo(type::kBrowser, kId, channel::kEvaluate, testhost::tagged(TaggedValue(reqBody(1, u"1+1")))));
  ASSERT_TRUE(handled());
  show({});
  settle();
  EXPECT_EQ(urlsLoaded(), std::vector<std::string>{"https://early.example/"});
  ASSERT_NE(log->pendingEvaluation(), nullptr);
  EXPECT_EQ(log->pendingEvaluation()->source, "1+1");
}

// ---- scripts, order, time-outs ---------------------------------------------------

TEST_F(BrowserTest, ScriptResultsArePlainValuesOrErrors) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  // json is what the page returns and error is how it fails instead. replyError is a part of the
  // expected message, not all of it, and when it is set value is not compared.
  struct Case {
    std::optional<std::string> json;
    std::optional<std::string> error;
    TaggedValue value;
    std::optional<std::string> replyError;
  };
  TaggedMap object{{"a", TaggedValue(TaggedValue::List{1, 2.5, u"x", true, TaggedValue()})},
                   {"b", TaggedValue(TaggedMap{{"c", -3}})}};
  const std::vector<Case> cases = {
      {"2", {}, TaggedValue(2), {}},
      {"2.0", {}, TaggedValue(2.0), {}},
      {"1e3", {}, TaggedValue(1000.0), {}},
      {"12345678901234567890", {}, TaggedValue(12345678901234567890.0), {}},
      {"\"\\u00e9\\ud83d\\ude00\"", {}, TaggedValue(u"\u00e9\U0001F600"), {}},
      {R"({"a":[1,2.5,"x",true,null],"b":{"c":-3}})", {}, TaggedValue(object), {}},
      {std::nullopt, {}, TaggedValue(), {}},
      {"{bad", {}, TaggedValue(), "page JSON"},
      {{}, "ReferenceError: nope is not defined", TaggedValue(), "ReferenceError: nope is not defined"},
      {std::string(browser_limits::kMaxResultBytes + 1, ' '), {}, TaggedValue(), "larger than 16 MB"},
      {std::string(page_json::kMaxDepth + 2, '[') + std::string(page_json::kMaxDepth + 2, ']'),
       {},
       TaggedValue(),
       "nesting too deep"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // The index serves as the request id, which also covers 0 as a valid id.
    op(channel::kEvaluate, reqBody(static_cast<int64_t>(i), u"x"));
    auto pending = log->pendingEvaluation();
    ASSERT_NE(pending, nullptr);
    if (cases[i].error) {
      // The text of the exception is passed on to the host in the reply's error field.
      pending->result.completeError(std::make_exception_ptr(std::runtime_error(*cases[i].error)));
    } else {
      pending->result.complete(cases[i].json);
    }
    settle();
  }
  const auto got = replies(channel::kEvaluateResult);
  ASSERT_EQ(got.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(got[i].find("reqId"), nullptr);
    EXPECT_EQ(got[i].find("reqId")->asInt(), static_cast<int64_t>(i));
    if (cases[i].replyError) {
      ASSERT_NE(got[i].find("error"), nullptr);
      EXPECT_NE(tk::utf16ToUtf8(got[i].find("error")->asText()).find(*cases[i].replyError), std::string::npos);
      EXPECT_EQ(got[i].find("value"), nullptr);
    } else {
      EXPECT_EQ(got[i].find("error"), nullptr);
      const TaggedValue* value = got[i].find("value");
      // A reply without a value field counts as one with an empty value; a script that returns
      // nothing may be answered either way.
      EXPECT_EQ(value == nullptr ? TaggedValue() : *value, cases[i].value);
    }
  }
}

TEST_F(BrowserTest, OperationsOfOneBrowserRunInOrderAndASilentScriptTimesOutAfter10s) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  // Keeps executed scripts open until the test completes them, so the second operation can run
  // into its time-out.
  log->holdScripts = true;
  op(channel::kEvaluate, reqBody(1, u"first"));
  op(channel::kExecute, reqBody(2, u"second"));
  navigate(1, "https://third.example/");
  // Waiting behind the first script: the page has not seen the others.
  EXPECT_EQ(log->count("runJavaScriptReturningResult"), 1);
  EXPECT_EQ(log->pendingExecution(), nullptr);
  EXPECT_EQ(urlsLoaded().size(), 1u);

  log->pendingEvaluation()->result.complete(std::optional<std::string>("1"));
  settle();
  ASSERT_NE(log->pendingExecution(), nullptr);
  EXPECT_EQ(log->pendingExecution()->source, "second");
  EXPECT_EQ(urlsLoaded().size(), 1u);

  // Stops one millisecond short of ten seconds. The single reply is that of the first script; the
  // next millisecond adds the time-out.
  advanceMs(9999);
  EXPECT_EQ(replies(channel::kEvaluateResult).size(), 1u);
  advanceMs(1);
  const auto got = replies(channel::kEvaluateResult);
  ASSERT_EQ(got.size(), 2u);
  // An executed script reports on the same channel as an evaluated one, so the host tells them
  // apart by reqId.
  EXPECT_EQ(got[1], TaggedValue(TaggedMap{{"reqId", 2}, {"error", u"timed out"}}));
  // The time-out also frees the queue: the navigation that waited behind the silent script goes
  // out at once.
  EXPECT_EQ(urlsLoaded().back(), "https://third.example/");
  // A late answer of the timed-out script sends nothing more.
  log->scripts.back()->done.complete();
  settle();
  EXPECT_EQ(replies(channel::kEvaluateResult).size(), 2u);
}

TEST_F(BrowserTest, AWaitingScriptHoldsNoOtherBrowser) {
  showScene({SceneModel{type::kBrowser, kId, fieldsOf({{}, {}, {}, "https://a.example/"})},
             SceneModel{type::kBrowser, 11, fieldsOf({{}, {}, {}, "https://b.example/"})}});
  settle();
  op(channel::kEvaluate, reqBody(1, u"slow"), kId);
  op(channel::kEvaluate, reqBody(2, u"quick"), 11);
  // Both browsers write to the shared log, so the newest entry is the script of browser 11; the
  // assertion below makes sure of that before it is answered.
  auto quick = log->scripts.back();
  ASSERT_EQ(quick->source, "quick");
  quick->result.complete(std::optional<std::string>("true"));
  settle();
  const auto got = heardSince({channel::kEvaluateResult});
  ASSERT_EQ(frames({channel::kEvaluateResult}).size(), 1u);
  // The reply body has no browser id, so the frame is read for it. The answer of browser 11
  // arrives while browser 10 still waits.
  EXPECT_EQ(frames({channel::kEvaluateResult})[0].id, 11);
}

TEST_F(BrowserTest, EveryReadableRequestIdGetsAReply) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  // A script that is not text cannot run, but its reqId can be read, so the host gets an error
  // reply and is not left waiting. The next line does the same with the script missing.
  op(channel::kEvaluate, {{"reqId", 1}, {"script", 5}});
  op(channel::kExecute, {{"reqId", 2}});
  op(channel::kEvaluate, {{"script", u"1+1"}});                 // no reqId: dropped
  op(channel::kEvaluate, {{"reqId", u"3"}, {"script", u"1"}});  // unreadable reqId: dropped
  op(channel::kGetCookie, {{"reqId", 4}, {"name", 1}, {"url", u"https://a.example/"}});
  op(channel::kGetCookie, {{"reqId", 5}, {"name", u"a"}});
  // Complete and valid by itself. Each pass of the loop copies it and spoils one field, so a
  // refusal can have no other cause.
  TaggedMap cookie{{"name", u"a"}, {"value", u"b"}, {"domain", u"a.example"}, {"path", u"/"}};
  for (const auto& [key, bad] : std::vector<std::pair<std::string, TaggedValue>>{{"expires", TaggedValue(u"soon")},
                                                                                 {"secure", TaggedValue(1)},
                                                                                 {"httpOnly", TaggedValue(u"yes")},
                                                                                 {"domain", TaggedValue(3)}}) {
    TaggedMap body = cookie;
    body.set("reqId", 6);
    body.set(key, bad);
    op(channel::kSetCookie, body);
  }
  settle();
  // The three counts add up to nothing: a badly formed operation is answered without touching the
  // page.
  EXPECT_EQ(log->count("runJavaScriptReturningResult") + log->count("cookiesFor") + log->count("setCookie"), 0);
  const auto scripts = replies(channel::kEvaluateResult);
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].find("reqId")->asInt(), 1);
  EXPECT_NE(tk::utf16ToUtf8(scripts[0].find("error")->asText()).find("script"), std::string::npos);
  EXPECT_EQ(scripts[1].find("reqId")->asInt(), 2);
  EXPECT_NE(scripts[1].find("error"), nullptr);
  const auto cookies = events(channel::kCookie);
  // Two refused reads and four refused writes. A read answers with no text, a write with the text
  // "false", and detail carries the reqId in both.
  ASSERT_EQ(cookies.size(), 6u);
  EXPECT_EQ(cookies[0].detail, 4);
  EXPECT_FALSE(cookies[0].text);
  EXPECT_EQ(cookies[1].detail, 5);
  EXPECT_FALSE(cookies[1].text);
  for (size_t i = 2; i < cookies.size(); ++i) {
    EXPECT_EQ(cookies[i].detail, 6);
    EXPECT_EQ(textOf(cookies[i]), "false");
  }
}

TEST_F(BrowserTest, CookiesAreReadAndSetWithEveryField) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  op(channel::kGetCookie, {{"reqId", 1}, {"name", u"b"}, {"url", u"https://a.example/"}});
  // Two cookies are named b, as can happen with different paths. The first in the list wins, so
  // the answer is "2".
  log->cookieReads.back()->done.complete({{"a", "1"}, {"b", "2"}, {"b", "3"}});
  // A name that is not in the list is answered without text, which the host can tell from a cookie
  // with an empty value.
  op(channel::kGetCookie, {{"reqId", 2}, {"name", u"zzz"}, {"url", u"https://a.example/"}});
  log->cookieReads.back()->done.complete({{"a", "1"}});
  op(channel::kSetCookie, {{"reqId", 3},
                           {"name", u"n"},
                           {"value", u"v"},
                           {"domain", u"a.example"},
                           {"path", u"/p"},
                           {"expires", 1900000000},
                           {"secure", true},
                           {"httpOnly", true}});
  ASSERT_EQ(log->cookieWrites.size(), 1u);
  const tk::WebCookie& set = log->cookieWrites[0]->cookie;
  EXPECT_EQ(set.name, "n");
  EXPECT_EQ(set.value, "v");
  EXPECT_EQ(set.domain, "a.example");
  EXPECT_EQ(set.path, "/p");
  // Sent as an integer and handed to the page as a double.
  EXPECT_EQ(set.expires, std::optional<double>(1900000000.0));
  EXPECT_TRUE(set.secure);
  EXPECT_TRUE(set.httpOnly);
  log->cookieWrites[0]->done.complete();
  // expires, secure and httpOnly may be left out, and the write still reaches the page. There it
  // fails, and the failure is answered with "false".
  op(channel::kSetCookie, {{"reqId", 4}, {"name", u"n"}, {"value", u"v"}, {"domain", u"d"}, {"path", u"/"}});
  log->cookieWrites[1]->done.completeError(std::make_exception_ptr(std::runtime_error("refused")));
  op(channel::kGetCookie, {{"reqId", 5}, {"name", u"a"}, {"url", u"https://a.example/"}});
  // The last read gets no answer from the fake. After ten seconds it ends like a read that found
  // nothing, with its reqId and no text.
  advanceMs(10000);  // a cookie manager that never answers
  const auto cookies = events(channel::kCookie);
  ASSERT_EQ(cookies.size(), 5u);
  EXPECT_EQ(textOf(cookies[0]), "2");
  EXPECT_EQ(cookies[1].detail, 2);
  EXPECT_FALSE(cookies[1].text);
  EXPECT_EQ(textOf(cookies[2]), "true");
  EXPECT_EQ(textOf(cookies[3]), "false");
  EXPECT_EQ(cookies[4].detail, 5);
  EXPECT_FALSE(cookies[4].text);
}

// ---- page functions ---------------------------------------------------------------

TEST_F(BrowserTest, OnlyBoundFunctionsReachTheHostAndBindingsFollowTheModel) {
  show({{"f", "g"}, {}, {}, "https://a.example/"});
  settle();
  auto sources = log->sources();
  // Compared as a whole, so a change to the generated function must be made here as well. The
  // function posts its name and arguments as JSON, swallows whatever that throws so the page's own
  // script goes on, and returns undefined.
  EXPECT_NE(std::find(sources.begin(), sources.end(),
                      "window[\"f\"]=function(){try{VintraBrowserFunction.postMessage(JSON.stringify({name:\"f\","
                      "args:Array.prototype.slice.call(arguments)}));}catch(e){}return undefined;};"),
            sources.end());
  // Dropping "f" from the model removes it from the page that is already loaded. The Browser also
  // forgets the name, so a message a page still sends under it is ignored.
  changeModel({{"g"}, {}, {}, "https://a.example/"});
  settle();
  sources = log->sources();
  EXPECT_EQ(sources.back(), "try{delete window[\"f\"];}catch(e){}");
  EXPECT_EQ(browser()->boundFunctionNames(), std::set<std::string>{"g"});

  // Six messages give two calls. This one arrives with its nested values intact, and the third is
  // delivered with an empty list because its args are not a list. An unbound name, a name that is
  // not text, broken JSON and JSON that is not an object are dropped.
  log->post("VintraBrowserFunction", R"({"name":"g","args":[1,"a",{"k":[true]}]})");
  log->post("VintraBrowserFunction", R"({"name":"f","args":[1]})");  // no longer bound
  log->post("VintraBrowserFunction", R"({"name":"g","args":"not a list"})");
  log->post("VintraBrowserFunction", R"({"name":7})");
  log->post("VintraBrowserFunction", "not json");
  log->post("VintraBrowserFunction", "[1,2]");
  settle();
  const auto calls = replies(channel::kBrowserFunctionCall);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0],
            TaggedValue(TaggedMap{
                {"name", u"g"},
                {"args", TaggedValue(TaggedValue::List{
                             1, u"a", TaggedValue(TaggedMap{{"k", TaggedValue(TaggedValue::List{true})}})})}}));
  EXPECT_EQ(calls[1], TaggedValue(TaggedMap{{"name", u"g"}, {"args", TaggedValue(TaggedValue::List{})}}));

  log->scripts.clear();
  // A new page starts without the functions, so a finished page gets the bound ones again. That is
  // "g" alone now, and the count below fails if "f" comes back.
  log->pageFinished("https://a.example/next");
  settle();
  sources = log->sources();
  EXPECT_EQ(
      std::count_if(sources.begin(), sources.end(), [](const std::string& s) { return s.rfind("window[", 0) == 0; }),
      1);
  EXPECT_NE(std::find_if(sources.begin(), sources.end(),
                         [](const std::string& s) { return s.rfind("window[\"g\"]", 0) == 0; }),
            sources.end());
}

// ---- app scale -------------------------------------------------------------------

TEST_F(BrowserTest, AtAppScaleOneAndAHalfThePageIsZoomedAndLaidOutLarger) {
  // Set before the browser is shown, so the first layout already uses it.
  appScaleNotifier().setValue(1.5);
  show({{}, {}, {}, "https://a.example/"});
  settle();
  log->scripts.clear();
  log->pageFinished("https://a.example/");
  settle();
  const auto sources = log->sources();
  EXPECT_NE(std::find(sources.begin(), sources.end(), "document.documentElement.style.zoom=1.500000;"), sources.end());
  const auto* page = dynamic_cast<const tk::RenderBox*>(log->viewKey->currentRenderObject());
  ASSERT_NE(page, nullptr);
  // The page is laid out at the bounds times the scale: 300 * 1.5 = 450 and 180 * 1.5 = 270.
  EXPECT_EQ(page->size(), (tk::Size{450, 270}));
  // The far corner of the larger page lands on (300, 180) on the screen, so it is painted smaller
  // by the same factor and still fills exactly the bounds of the model.
  const tk::Offset corner = page->getTransformTo(nullptr).mapPoint({450, 270});
  EXPECT_NEAR(corner.dx, 300, 1e-6);
  EXPECT_NEAR(corner.dy, 180, 1e-6);

  log->scripts.clear();
  appScaleNotifier().setValue(1.25);
  settle();
  // A new scale on a loaded page runs the zoom script and nothing else; the whole list is compared
  // to show that titles, style and functions are not installed again.
  EXPECT_EQ(log->sources(), std::vector<std::string>{"document.documentElement.style.zoom=1.250000;"});
}

TEST_F(BrowserTest, AHiddenBrowserKeepsItsPageDrawnOnePixelFaint) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  changeModel({{}, {}, {}, "https://a.example/", false});
  settle();
  // Still the first controller, and the one load below is still the first load: hiding shrinks the
  // page to one pixel and keeps its state, where removing it would lose that.
  EXPECT_EQ(log->controllersMade, 1);
  const auto* page = dynamic_cast<const tk::RenderBox*>(log->viewKey->currentRenderObject());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->size(), (tk::Size{1, 1}));
  EXPECT_EQ(urlsLoaded(), std::vector<std::string>{"https://a.example/"});
}

// ---- scroll-bar style ----------------------------------------------------------------

TEST(BrowserScrollbarCss, ColoursAreWrittenIntoTheirRules) {
  struct Case {
    tk::Color thumb, hover, track;
    std::vector<std::string> parts;
  };
  // Colours are ARGB, written with alpha as a fraction of 255: 0x80102030 gives 16, 32, 48 and
  // 128/255 = 0.502. The track takes half its alpha, so FF becomes 0.500 and 0x33, which is 0.2,
  // becomes 0.100.
  const std::vector<Case> cases = {
      {0xFFFF0000,
       0xFF00FF00,
       0xFF0000FF,
       {"::-webkit-scrollbar-thumb{background-color:rgba(255,0,0,1.000);border-radius:4px;min-width:48px;"
        "min-height:48px}",
        "::-webkit-scrollbar-thumb:hover,::-webkit-scrollbar-thumb:active{background-color:rgba(0,255,0,1.000)}",
        "::-webkit-scrollbar-track:hover{background-color:rgba(0,0,255,0.500)}",
        "@supports not selector(::-webkit-scrollbar){:where(html){scrollbar-color:rgba(255,0,0,1.000) "
        "transparent;scrollbar-width:thin}}"}},
      {0x80102030,
       0x00000000,
       0x33FFFFFF,
       {"background-color:rgba(16,32,48,0.502);", "active{background-color:rgba(0,0,0,0.000)}",
        "track:hover{background-color:rgba(255,255,255,0.100)}"}},
  };
  for (const Case& c : cases) {
    ScrolledCompositeThemeExtension theme;
    theme.thumbColor = c.thumb;
    theme.thumbActiveColor = c.hover;
    theme.trackHoverColor = c.track;
    theme.thickness = 20;  // the sheet's sizes are its own
    const std::string css = browserScrollbarCss(theme);
    // rfind with position 0 matches at the very start or not at all, so this checks that the sheet
    // begins with the fixed rules that do not depend on the theme.
    EXPECT_EQ(css.rfind("::-webkit-scrollbar{width:8px;height:8px;background-color:transparent}"
                        "::-webkit-scrollbar-button{display:none}"
                        "::-webkit-scrollbar-track,::-webkit-scrollbar-corner{background-color:transparent}",
                        0),
              0u);
    for (const auto& part : c.parts) EXPECT_NE(css.find(part), std::string::npos) << part << "\n in " << css;
  }
}

class BrowserStyleTest : public BrowserTest {
 protected:
  ThemeData themeWithThumb(tk::Color thumb) {
    // The theme holds its extension record by pointer, so the record is copied before the thumb
    // colour is changed; writing to it in place could alter other themes that share it.
    ThemeData theme = sceneTheme({});
    auto record =
        std::make_shared<ScrolledCompositeThemeExtension>(*theme.extensions.get<ScrolledCompositeThemeExtension>());
    record->thumbColor = thumb;
    return withExtensions(theme, {record});
  }
  // Wraps the root composite of the scene in a theme with this thumb colour. Calling it again
  // changes the theme above the browser while its model stays the same.
  void showIn(tk::Color thumb) {
    view_->setContent(
        tk::make<Theme>(themeWithThumb(thumb),
                        tk::make<tk::Align>(tk::Alignment::topLeft(), mapWidgetFromValue(VRegistry::instance().valueAt(
                                                                          WidgetKey::of(type::kComposite, kRootId))))));
    pump();
  }
  // The colours of the user scripts added so far, by their thumb rule.
  std::vector<std::string> thumbsAdded() const {
    std::vector<std::string> out;
    const std::string key = "::-webkit-scrollbar-thumb{background-color:";
    for (const auto& script : log->userScripts) {
      const std::size_t at = script.find(key);
      if (at == std::string::npos) continue;
      // Cuts from the end of the key up to the next semicolon:
      // "...background-color:rgba(0,0,255,1.000);border" gives "rgba(0,0,255,1.000)".
      out.push_back(script.substr(at + key.size(), script.find(';', at) - at - key.size()));
    }
    return out;
  }
};

TEST_F(BrowserStyleTest, ThemeChangesWaitForTheLastOf200Ms) {
  show({{}, {}, {}, "https://a.example/"});
  showIn(0xFFFF0000);
  settle();
  // The first sheet is there after settle, with no time passed: the wait applies to changes and
  // not to the first style.
  ASSERT_EQ(thumbsAdded().size(), 1u);
  const std::string first = thumbsAdded()[0];

  showIn(0xFF00FF00);
  advanceMs(100);
  // Restarts the wait. 199 ms later the green theme is 299 ms old and has still not been applied;
  // one more millisecond applies blue alone.
  showIn(0xFF0000FF);
  advanceMs(199);
  EXPECT_EQ(thumbsAdded().size(), 1u);
  advanceMs(1);
  EXPECT_EQ(thumbsAdded(), (std::vector<std::string>{first, "rgba(0,0,255,1.000)"}));
  // The earlier user script is removed when the new one is added; otherwise old sheets would pile
  // up on each new page.
  EXPECT_EQ(log->removedUserScripts, std::vector<std::string>{"1"});

  // Back to the applied sheet while another waits: nothing is applied.
  showIn(0xFF00FF00);
  advanceMs(50);
  // Blue is what the page already has, so this cancels the waiting green sheet and needs no new
  // one. The 300 ms go well past any wait that might be left.
  showIn(0xFF0000FF);
  advanceMs(300);
  EXPECT_EQ(thumbsAdded().size(), 2u);
  ASSERT_TRUE(browser()->appliedScrollbarCss());
  EXPECT_NE(browser()->appliedScrollbarCss()->find("thumb{background-color:rgba(0,0,255,1.000);"), std::string::npos);
}

// ---- failures ---------------------------------------------------------------------

TEST_F(BrowserTest, AFailedLoadCompletesOnceLogsAndShowsAnEscapedErrorPage) {
  show({});
  settle();
  // The address has markup characters in it, so the error page must escape the address as well as
  // the message.
  navigate(1, "https://fail.example/?a=<b>");
  settle();
  ::testing::internal::CaptureStdout();
  log->resourceError({"https://fail.example/?a=<b>", "Could not connect: \"refused\" & <gone>", 7, true});
  // The second failure of the page itself shows the error page again but does not report
  // completion again. The third is a part of the page, marked by the last flag, and does neither.
  log->resourceError({"https://fail.example/?a=<b>", "again", 7, true});
  log->resourceError({"https://fail.example/img.png", "sub-resource", 7, false});
  settle();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[browser] Browser 10: load failed: https://fail.example/?a=<b>: Could not connect: \"refused\" & "
                     "<gone>"),
            std::string::npos)
      << out;
  EXPECT_EQ(heard(channel::kProgressCompleted).size(), 1u);
  ASSERT_EQ(log->errorPages.size(), 2u);
  const std::string& html = log->errorPages[0].first;
  // The error page is loaded under the address that failed.
  EXPECT_EQ(log->errorPages[0].second, "https://fail.example/?a=<b>");
  EXPECT_NE(html.find("https://fail.example/?a=&lt;b&gt;"), std::string::npos);
  EXPECT_NE(html.find("Could not connect: &quot;refused&quot; &amp; &lt;gone&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<gone>"), std::string::npos);
  EXPECT_NE(html.find("<title>"), std::string::npos);

  // A request the controller refuses goes the same way, once.
  log->loadError = "the web engine cannot send this request body";
  ::testing::internal::CaptureStdout();
  // Here the load is refused before any page event. It still logs and completes, which brings the
  // total to two, so the host does not wait for a page that will not come.
  op(channel::kNavigate, {{"seq", 2}, {"url", u"https://post.example/"}, {"postData", u"{\"json\":1}"}});
  settle();
  const std::string refused = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(refused.find("[browser] Browser 10: load failed: https://post.example/: the web engine cannot send"),
            std::string::npos)
      << refused;
  EXPECT_EQ(heard(channel::kProgressCompleted).size(), 2u);
}

TEST_F(BrowserTest, AStoppedWebProcessAnswersItsCallsShowsAFaceAndLoadsAgainOnTheNextNavigation) {
  show({});
  settle();
  navigate(1, "https://a.example/");
  // The middle of the 300 by 180 bounds. The fake's green there shows that the page is visible, so
  // the later checks can tell it from the face that replaces it.
  EXPECT_EQ(headless().pixel(150, 90), kPageGreen);
  op(channel::kEvaluate, reqBody(1, u"long()"));
  // The open script is answered now, with the reason, and does not wait for its ten seconds.
  log->processGone();
  settle();
  EXPECT_TRUE(browser()->showsStoppedFace());
  EXPECT_NE(headless().pixel(150, 90), kPageGreen);
  const auto got = replies(channel::kEvaluateResult);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], TaggedValue(TaggedMap{{"reqId", 1}, {"error", u"the web process stopped"}}));
  EXPECT_EQ(heard(channel::kProgressCompleted).size(), 1u);

  // The queue goes on.
  op(channel::kGetCookie, {{"reqId", 2}, {"name", u"a"}, {"url", u"https://a.example/"}});
  // The cookie read was passed to the page although the process had stopped once, and this second
  // stop ends it. The completion count stays at 1.
  log->processGone();
  settle();
  ASSERT_EQ(events(channel::kCookie).size(), 1u);
  EXPECT_EQ(heard(channel::kProgressCompleted).size(), 1u);

  navigate(2, "https://b.example/");
  settle();
  EXPECT_FALSE(browser()->showsStoppedFace());
  EXPECT_EQ(headless().pixel(150, 90), kPageGreen);
  EXPECT_EQ(urlsLoaded().back(), "https://b.example/");
}

TEST_F(BrowserTest, WithoutAnEngineThePageIsAPlainFaceAndCallsAnswerAtOnce) {
  // Set before show, because the browser meets the missing engine while it is being created.
  log->available = false;
  show({{}, {}, {}, "https://a.example/"});
  settle();
  EXPECT_TRUE(log->requests.empty());
  EXPECT_EQ(log->viewKey->currentRenderObject(), nullptr);
  // The face must be opaque and must not be the page's green, so nothing behind the browser shows
  // through.
  const tk::Color face = headless().pixel(150, 20);
  EXPECT_NE(face, kPageGreen);
  EXPECT_EQ(tk::colorAlpha(face), 0xFFu);
  op(channel::kEvaluate, reqBody(1, u"1"));
  op(channel::kGetCookie, {{"reqId", 2}, {"name", u"a"}, {"url", u"https://a.example/"}});
  op(channel::kSetCookie, {{"reqId", 3}, {"name", u"n"}, {"value", u"v"}, {"domain", u"d"}, {"path", u"/"}});
  settle();
  const auto got = replies(channel::kEvaluateResult);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].find("error"), nullptr);
  const auto cookies = events(channel::kCookie);
  // The clock has not moved, so none of these answers comes from a time-out. A read gives no text
  // and a write "false", the same forms as any other failure.
  ASSERT_EQ(cookies.size(), 2u);
  EXPECT_FALSE(cookies[0].text);
  EXPECT_EQ(textOf(cookies[1]), "false");
}

// ---- dispose ------------------------------------------------------------------------

TEST_F(BrowserTest, DisposingReleasesThePageAndNoLaterEventReachesTheHost) {
  show({{}, {}, {}, "https://a.example/"});
  settle();
  log->holdScripts = true;
  // Held open by the fake, so this one is running and the next is still queued when the browser
  // goes; the two are answered by different paths.
  op(channel::kExecute, reqBody(1, u"running"));
  op(channel::kEvaluate, reqBody(2, u"queued"));
  // A copy of the callbacks, so that the test can still fire page events after the web view has
  // been released.
  auto leftDelegate = log->delegate;
  markHeard();
  view_->setContent(tk::SizedBox::shrink());
  pump();
  EXPECT_TRUE(log->released);
  // The page is sent to about:blank on release, which ends whatever it was still doing.
  EXPECT_EQ(urlsLoaded().back(), "about:blank");
  // Fired straight at the old callbacks, as a web view might do late. They must find the browser
  // gone and send nothing.
  leftDelegate.onPageFinished("about:blank");
  leftDelegate.onUrlChange(std::optional<std::string>("about:blank"));
  settle();
  EXPECT_TRUE(heardSince({channel::kLocationChanged, channel::kProgressCompleted, channel::kNavigationState}).empty());
  // The queued call is answered at once, and so is the running one: the
  // page that goes fails what it never answered.
  const auto answered = replies(channel::kEvaluateResult);
  ASSERT_EQ(answered.size(), 2u);
  for (const TaggedValue& reply : answered) EXPECT_NE(reply.find("error"), nullptr);
}

}  // namespace
}  // namespace kestrel::testing
