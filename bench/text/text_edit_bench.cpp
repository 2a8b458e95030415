// The Text's edit pipeline over the loopback test host, which plays the
// Java host.
//
// ArmedTyping / UnarmedTyping: one character typed into a Text whose host
// has armed the modify gate and answers each verdict as soon as it reads the
// Modify (on its own thread, as a host process does), next to the same
// typing with the gate unarmed (the edit shows at once); the text starts
// again every 200 characters. Wanted within 1.3: the proposal, its verdict
// and the apply cost little beside the keystroke.
//
// UndoRun / OneTypedCharacter: Ctrl+Z over a joined run of 1,000 typed
// characters (one step, one edit, one Modify) next to one typed character;
// wanted within 1.5.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/host_wire.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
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
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/text/font_collection.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;

constexpr std::int64_t kTextId = 2;

kestrel::ThemeData baselineTheme() {
  kestrel::ThemeData theme;
  theme.extensions = kestrel::buildThemeRecords(kestrel::ThemeInputs::baseline(false), false);
  return theme;
}

// One focused one-line Text in a composite, its host on the same loop.
class EditingText {
 public:
  explicit EditingText(bool armed) : engine_({}, tk::ClockMode::fake), scope_(engine_), host_(engine_.loop()) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    if (armed) answerModifyWithDoit();
    bench::wireToHost(host_.port());
    spin(bench::hostConnected);
    RecordBytes root;
    root.field(1025).varint(2).ref(kTextId);
    root.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(400).zigzag(100);
    RecordBytes text;
    text.field(1154).byte(1).zigzag(10).zigzag(10).zigzag(380).zigzag(32);
    text.field(1160).byte(2);
    text.field(5447).utf16(u"");
    text.field(6208).zigzag(kestrel::text_style::kBorder);
    kestrel::testing::WireMessage message;
    message.whole(kestrel::type::kComposite, 1, 1, root);
    message.whole(kestrel::type::kText, kTextId, 1, text);
    host_.send(kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes()));
    spin([&] { return kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kText, kTextId)); });
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{400, 100});
    const auto composite = kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kComposite, 1));
    view_->setContent(tk::make<kestrel::Theme>(
        baselineTheme(), tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(composite))));
    pump();
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e))
        if (auto* t = dynamic_cast<kestrel::TextImpl*>(&se->state()); t && t->stateModel()->id == kTextId) text_ = t;
      return text_ == nullptr;
    });
    if (text_ == nullptr) return;
    text_->swtFocusNode()->requestFocus();
    pump();
    pump();
    if (armed) {
      host_.send(kestrel::testhost::frameTo(kestrel::type::kText, kTextId, kestrel::channel::kModifyVetoable,
                                            kestrel::testhost::tagged(kestrel::TaggedMap{{"value", true}})));
      spin([&] { return text_->modifyGate().armed(); });
    }
  }

  ~EditingText() { engine_.context().clear(); }

  bool ready() const { return text_ != nullptr && tk::TextInput::instance().currentClient() != nullptr; }
  const std::u16string& shown() const { return text_->controller().hostText(); }

  // One character typed: its Modify read by the host, which answers it when
  // the gate is armed, until the field shows it; the frame painted.
  [[gnu::noinline]] void type(std::size_t restartAt = 0) {
    tk::TextEditingValue value = tk::TextInput::instance().currentClient()->currentTextEditingValue();
    if (restartAt != 0 && value.text.size() >= restartAt) value = {u"", tk::TextSelection::collapsed(0), {}};
    const char16_t c = static_cast<char16_t>(u'a' + value.text.size() % 26);
    value = value.replaced(value.replacementRange(), std::u16string(1, c));
    const std::u16string wanted = value.text;
    const size_t before = host_.receivedCount();
    tk::TextInput::instance().updateEditingValueFromPlatform(value);
    spin([&] { return host_.receivedCount() > before; });
    if (text_->modifyGate().armed()) spin([&] { return shown() == wanted; });
    pump();
  }

  // Control with a key, down and up; the frame painted; the Modify read.
  void control(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, bool shift = false) {
    const size_t before = host_.receivedCount();
    press(tk::LogicalKeyboardKey::controlLeft, tk::PhysicalKeyboardKey::controlLeft, true);
    if (shift) press(tk::LogicalKeyboardKey::shiftLeft, tk::PhysicalKeyboardKey::shiftLeft, true);
    press(logical, physical, true);
    press(logical, physical, false);
    if (shift) press(tk::LogicalKeyboardKey::shiftLeft, tk::PhysicalKeyboardKey::shiftLeft, false);
    press(tk::LogicalKeyboardKey::controlLeft, tk::PhysicalKeyboardKey::controlLeft, false);
    spin([&] { return host_.receivedCount() > before; });
    pump();
  }
  void undo() { control(tk::LogicalKeyboardKey::keyZ, tk::PhysicalKeyboardKey::keyZ); }
  void redo() { control(tk::LogicalKeyboardKey::keyZ, tk::PhysicalKeyboardKey::keyZ, true); }

 private:
  // Every Modify of the Text gets {doit: true}, written as soon as it is read.
  void answerModifyWithDoit() {
    using namespace kestrel::testhost;
    const Message verdict = frameTo(kestrel::type::kText, kTextId, kestrel::channel::kModifyVerdict,
                                    tagged(kestrel::TaggedMap{{"doit", true}}));
    host_.setResponder([verdict](const Message& message) {
      std::vector<Frame> frames;
      if (auto batch = parseBatch(message)) {
        frames = std::move(*batch);
      } else if (auto frame = parseFrame(message)) {
        frames.push_back(std::move(*frame));
      }
      for (const Frame& f : frames) {
        if (f.channel == kestrel::channel::kModifyModify && f.type == kestrel::type::kText && f.id == kTextId)
          return std::vector<Message>{verdict};
      }
      return std::vector<Message>{};
    });
  }

  void press(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, bool down) {
    tk::KeyEvent e;
    e.type = down ? tk::KeyEventType::down : tk::KeyEventType::up;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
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
};

void typing(benchmark::State& state, bool armed) {
  EditingText text(armed);
  if (!text.ready()) {
    state.SkipWithError("the Text took no focus");
    return;
  }
  for (auto _ : state) text.type(200);
}

void ArmedTyping(benchmark::State& state) { typing(state, true); }
BENCHMARK(ArmedTyping);

void UnarmedTyping(benchmark::State& state) { typing(state, false); }
BENCHMARK(UnarmedTyping);

void UndoRun(benchmark::State& state) {
  EditingText text(false);
  if (!text.ready()) {
    state.SkipWithError("the Text took no focus");
    return;
  }
  for (int i = 0; i < 1000; ++i) text.type();
  for (auto _ : state) {
    text.undo();
    state.PauseTiming();
    text.redo();
    state.ResumeTiming();
  }
  if (text.shown().size() != 1000) state.SkipWithError("the run did not come back whole");
}
BENCHMARK(UndoRun);

void OneTypedCharacter(benchmark::State& state) {
  EditingText text(false);
  if (!text.ready()) {
    state.SkipWithError("the Text took no focus");
    return;
  }
  for (auto _ : state) {
    text.type();
    state.PauseTiming();
    text.undo();
    state.ResumeTiming();
  }
}
BENCHMARK(OneTypedCharacter);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"ArmedTyping", "UnarmedTyping"}, {"UndoRun", "OneTypedCharacter"}});
}
