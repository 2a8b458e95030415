// The Text at rest and the Text typed into.
//
// FirstFrameOf500Texts / FirstFrameOf500Labels: the first frame (built,
// laid out, painted) of a Shell of 500 one-line Texts that were never
// focused, next to 500 Labels of the same texts; wanted within 1.3, which
// holds when a Text at rest costs about what a Label costs.
//
// KeystrokeAmong500 / KeystrokeAlone: one typed character in a focused
// Text: the edit, its Modify over the loopback test host, the host's echo
// applied and the frame painted, among 499 other Texts and with the Text
// alone in its Shell; wanted within 1.1, which holds when a keystroke
// touches its own Text only.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/host_wire.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/families/text/text_tessel.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/models/models.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/assets/asset_bundle.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/text_input.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

constexpr int kCount = 500;
constexpr int64_t kWidth = 120, kHeight = 28;

std::shared_ptr<kestrel::VRectangle> rect(int64_t x, int64_t y, int64_t w, int64_t h) {
  auto r = std::make_shared<kestrel::VRectangle>();
  r->x = x, r->y = y, r->width = w, r->height = h;
  return r;
}

// 10 columns of 50 rows.
std::array<int64_t, 2> slot(int i) { return {(i % 10) * (kWidth + 4), (i / 10) * (kHeight + 2)}; }
std::u16string fieldText(int i) { return u"Entry " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)); }

kestrel::ThemeData baselineTheme() {
  kestrel::ThemeData theme;
  theme.extensions = kestrel::buildThemeRecords(kestrel::ThemeInputs::baseline(false), false);
  return theme;
}

// A Shell of Texts or Labels given as models, shown headless.
class Shell {
 public:
  Shell(int count, bool texts) : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{1280, 1540});
    root_ = std::make_shared<kestrel::VComposite>();
    root_->id = 1;
    root_->bounds = rect(0, 0, 1280, 1540);
    std::vector<std::shared_ptr<kestrel::VControl>> children;
    for (int i = 0; i < count; ++i) {
      const auto [x, y] = slot(i);
      if (texts) {
        auto t = std::make_shared<kestrel::VText>();
        t->id = 2 + i;
        t->style = kestrel::text_style::kBorder;
        t->enabled = true;
        t->text = fieldText(i);
        t->bounds = rect(x, y, kWidth, kHeight);
        children.push_back(t);
      } else {
        auto l = std::make_shared<kestrel::VLabel>();
        l->id = 2 + i;
        l->text = fieldText(i);
        l->bounds = rect(x, y, kWidth, kHeight);
        children.push_back(l);
      }
    }
    root_->children = std::move(children);
  }
  void show() {
    view_->setContent(tk::make<kestrel::Theme>(
        baselineTheme(), tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(root_))));
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }

 private:
  tk::Engine engine_;
  tk::Engine::Scope scope_;
  std::unique_ptr<tk::HeadlessView> view_;
  std::shared_ptr<kestrel::VComposite> root_;
};

void firstFrame(benchmark::State& state, bool texts) {
  for (auto _ : state) {
    state.PauseTiming();
    auto shell = std::make_unique<Shell>(kCount, texts);
    state.ResumeTiming();
    shell->show();
    state.PauseTiming();
    shell.reset();
    state.ResumeTiming();
  }
}

void FirstFrameOf500Texts(benchmark::State& state) { firstFrame(state, true); }
BENCHMARK(FirstFrameOf500Texts)->Unit(benchmark::kMillisecond);

void FirstFrameOf500Labels(benchmark::State& state) { firstFrame(state, false); }
BENCHMARK(FirstFrameOf500Labels)->Unit(benchmark::kMillisecond);

// ---- keystrokes over the loopback host ----

using kestrel::testing::RecordBytes;

RecordBytes textRecord(int i, const std::u16string& text) {
  const auto [x, y] = slot(i);
  RecordBytes r;
  r.field(1154).byte(1).zigzag(x).zigzag(y).zigzag(kWidth).zigzag(kHeight);
  r.field(1160).byte(2);
  r.field(5447).utf16(text);
  r.field(6208).zigzag(kestrel::text_style::kBorder);
  return r;
}

// The renderer's engine connected to the test host, which plays the Java
// host: it sends the Shell's Texts as wire records and echoes each Modify.
class TypingShell {
 public:
  explicit TypingShell(int count) : engine_({}, tk::ClockMode::fake), scope_(engine_), host_(engine_.loop()) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    bench::wireToHost(host_.port());
    spin(bench::hostConnected);
    RecordBytes root;
    root.field(1025).varint(static_cast<uint64_t>(count) + 1);
    for (int i = 0; i < count; ++i) root.ref(2 + i);
    root.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(1280).zigzag(1540);
    kestrel::testing::WireMessage message;
    message.whole(kestrel::type::kComposite, 1, 1, root);
    for (int i = 0; i < count; ++i) message.whole(kestrel::type::kText, 2 + i, 1, textRecord(i, fieldText(i)));
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
    spin([&] { return model() != nullptr; });
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{1280, 1540});
    const auto composite = kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kComposite, 1));
    view_->setContent(tk::make<kestrel::Theme>(
        baselineTheme(), tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(composite))));
    pump();
    typed_ = fieldText(0);
    // The first Text takes the focus (a hand-over from rest).
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e))
        if (auto* t = dynamic_cast<kestrel::TextImpl*>(&se->state()); t && t->stateModel()->id == 2) text_ = t;
      return text_ == nullptr;
    });
    text_->swtFocusNode()->requestFocus();
    pump();
    pump();
  }

  ~TypingShell() { engine_.context().clear(); }

  bool ready() const { return text_ != nullptr && tk::TextInput::instance().currentClient() != nullptr; }

  // One character typed, its Modify echoed by the host, the frame painted.
  void keystroke() {
    const char16_t c = static_cast<char16_t>(u'a' + (typed_.size() % 26));
    tk::TextEditingValue value = tk::TextInput::instance().currentClient()->currentTextEditingValue();
    // A typed text would grow past any line: start again when long.
    if (value.text.size() > 40) value = {fieldText(0), tk::TextSelection::collapsed(7), {}};
    value = value.replaced(value.replacementRange(), std::u16string(1, c));
    typed_ = value.text;
    const size_t before = host_.receivedCount();
    tk::TextInput::instance().updateEditingValueFromPlatform(value);
    spin([&] { return host_.receivedCount() > before; });
    // The host applies the Modify and sends the new text as a change of
    // the model's text alone, based on the version before.
    RecordBytes text;
    text.field(5447).utf16(typed_);
    kestrel::testing::WireMessage echo;
    echo.change(kestrel::type::kText, 2, ++version_, 1, text);
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, echo.bytes()));
    spin([&] { return model()->version >= static_cast<int64_t>(version_) && model()->text == typed_; });
    pump();
  }

 private:
  std::shared_ptr<kestrel::VText> model() {
    return std::dynamic_pointer_cast<kestrel::VText>(
        kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kText, 2)));
  }
  template <class F>
  void spin(F done) {
    while (!done()) engine_.loop().runUntilIdle();
  }
  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  kestrel::testhost::TestHost host_;
  std::unique_ptr<tk::HeadlessView> view_;
  kestrel::TextImpl* text_ = nullptr;
  std::u16string typed_;
  uint64_t version_ = 1;  // the model's version at the host
};

void keystrokes(benchmark::State& state, int count) {
  TypingShell shell(count);
  if (!shell.ready()) {
    state.SkipWithError("the Text took no focus");
    return;
  }
  for (auto _ : state) shell.keystroke();
}

void KeystrokeAmong500(benchmark::State& state) { keystrokes(state, kCount); }
BENCHMARK(KeystrokeAmong500);

void KeystrokeAlone(benchmark::State& state) { keystrokes(state, 1); }
BENCHMARK(KeystrokeAlone);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(
      argc, argv, {{"FirstFrameOf500Texts", "FirstFrameOf500Labels"}, {"KeystrokeAmong500", "KeystrokeAlone"}});
}
