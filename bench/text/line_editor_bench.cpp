// A keystroke at the end of a 100,000-line document in the line editor
// against the same keystroke in a 10-line one: the text arrives through the
// SDL text input control, passes the editor's one entry, splices the
// document and the render box's lines, and the frame is painted headless.
// Only the edited line is laid out again, so the long text costs little
// more than the short one: what remains is the copy of its bytes into the
// new document (the document is immutable), which the third run adds to the
// short text's keystroke as one plain copy of the long text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ratio_main.h"
#include "kestrel/src/editing/line_editor.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/sdl_text_input.h"
#include "toolkit/services/text_input.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

std::u16string linesOf(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += u'\n';
    // 20 to 60 characters a line.
    text.append(static_cast<std::size_t>(20 + (i * 7) % 41), static_cast<char16_t>(u'a' + i % 26));
  }
  return text;
}

class EditorScene {
 public:
  explicit EditorScene(int lines) : engine_({}, tk::ClockMode::fake), scope_(engine_) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    tk::TextInput::instance().setControl(&control_);
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{400, 300}, 1.0);
    const std::u16string text = linesOf(lines);
    const auto end = static_cast<std::int64_t>(text.size());
    controller_->setValue(kestrel::LineEditValue(std::make_shared<const kestrel::LineDocument>(text),
                                                 kestrel::LineSelection(tk::TextSelection::collapsed(end))));
    kestrel::LineEditor::Options o;
    o.controller = controller_;
    o.focusNode = &node_;
    o.style.fontFamily = "Liberation Sans";
    o.style.fontSize = 14;
    o.onLinesChanged = [this](const std::u16string& t) { benchmark::DoNotOptimize(t.size()); };
    view_->setContent(tk::make<tk::SizedBox>(400.0, 300.0, tk::make<kestrel::LineEditor>(o)));
    pump();
    node_.requestFocus();
    pump();
  }
  ~EditorScene() {
    view_->setContent(tk::make<tk::SizedBox>(0.0, 0.0));
    pump();
    tk::TextInput::instance().setControl(nullptr);
    view_.reset();
    engine_.context().clear();
  }
  bool ready() const { return node_.hasFocus(); }
  void keystroke() {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.text[0] = 'x';
    control_.handleSdlEvent(e);
    pump();
  }

 private:
  void pump() { tk::WidgetsBinding::instance().pump(); }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  tk::SdlTextInputControl control_{tk::TextInput::instance()};
  std::shared_ptr<kestrel::LineEditorController> controller_ = std::make_shared<kestrel::LineEditorController>();
  tk::FocusNode node_{"editor"};
  std::unique_ptr<tk::HeadlessView> view_;
};

void keystrokes(benchmark::State& state, int lines, bool plusBigCopy = false) {
  EditorScene scene(lines);
  if (!scene.ready()) {
    state.SkipWithError("the editor took no focus");
    return;
  }
  const std::u16string big = plusBigCopy ? linesOf(100'000) : std::u16string();
  for (auto _ : state) {
    scene.keystroke();
    if (plusBigCopy) {
      std::u16string copy = big;
      benchmark::DoNotOptimize(copy.data());
    }
  }
}

void KeystrokeIn100000Lines(benchmark::State& state) { keystrokes(state, 100'000); }
BENCHMARK(KeystrokeIn100000Lines);

void KeystrokeIn10Lines(benchmark::State& state) { keystrokes(state, 10); }
BENCHMARK(KeystrokeIn10Lines);

void KeystrokeIn10LinesPlusOneCopyOfTheBigText(benchmark::State& state) { keystrokes(state, 10, true); }
BENCHMARK(KeystrokeIn10LinesPlusOneCopyOfTheBigText);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"KeystrokeIn100000Lines", "KeystrokeIn10Lines"},
                               {"KeystrokeIn100000Lines", "KeystrokeIn10LinesPlusOneCopyOfTheBigText"}});
}
