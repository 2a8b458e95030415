// A keystroke at the end of a 100,000-line document in the line editor
// against the same keystroke in a 10-line one: the text arrives through the
// SDL text input control, passes the editor's one entry, splices the
// document and the render box's lines, and the frame is painted headless.
// Only the edited line is laid out again, so the long text costs little
// more than the short one: what remains is the copy of its bytes into the
// new document (the document is immutable), which the third run adds to the
// short text's keystroke as one plain copy of the long text.
//
// The same through a MULTI Text over the loopback test host (the host sends
// the model and, on its own thread as a host process would, echoes every
// Modify; the renderer waits for it on its loop, so the figures are the
// renderer thread's own time), a 100,000-line Text against a 100-line one,
// lines of 20 to 60 characters:
// - a keystroke in the middle (edit applied, Modify sent, the host's echo
//   recognised, frame painted), against the short one's plus three copies of
//   the long text (the model's text, the echo kept, the Modify's text), and
//   against the short one's plus one copy (the new document's text) and a
//   bare WebSocket round trip of the same lengths (what the wire alone costs
//   this thread: the client's masking and the loopback socket's copies);
// - the first frame from the model message, against the short one's plus one
//   copy of the long text, and plus that copy and the bare long message (a
//   WebSocket message as long as the model's, read by this thread);
// - Ctrl+A with its frame, and a page down.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "bench/host_wire.h"
#include "bench/ratio_main.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/editing/line_editor.h"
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
#include "toolkit/services/sdl_text_input.h"
#include "toolkit/services/text_input.h"
#include "toolkit/text/font_collection.h"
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
    o.onLinesChanged = [](const std::u16string& t) { benchmark::DoNotOptimize(t.size()); };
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

// ---- through a Text over the loopback host ----

using kestrel::testing::RecordBytes;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::int64_t kTextId = 2;

// The host's form: "\r\n" breaks.
std::u16string hostLinesOf(int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += u"\r\n";
    text.append(static_cast<std::size_t>(20 + (i * 7) % 41), static_cast<char16_t>(u'a' + i % 26));
  }
  return text;
}

class LineText {
 public:
  explicit LineText(int lines)
      : engine_({}, tk::ClockMode::fake), scope_(engine_), host_(engine_.loop()), text_(hostLinesOf(lines)) {
    tk::WidgetsBinding::instance().setManualFrames(true);
    tk::registerManifestFonts(tk::AssetBundle::current(), tk::FontCollection::current());
    host_.setResponder([this](const kestrel::testhost::Message& m) { return echoOf(m); });
    bench::wireToHost(host_.port());
    if (!wait(bench::hostConnected)) throw std::runtime_error("the renderer did not connect to the host");
    view_ = std::make_unique<tk::HeadlessView>(tk::Size{420, 320});
  }
  ~LineText() { engine_.context().clear(); }

  // The model message, applied, built, laid out and painted.
  void firstFrame() { show(message()); }
  kestrel::testhost::Message message() {
    RecordBytes root;
    root.field(1025).varint(2).ref(kTextId);
    root.field(1154).byte(1).zigzag(0).zigzag(0).zigzag(420).zigzag(320);
    RecordBytes text;
    text.field(1154).byte(1).zigzag(10).zigzag(10).zigzag(400).zigzag(300);
    text.field(1160).byte(2);
    text.field(5447);
    if (textBytes_.empty()) {
      RecordBytes t;
      hostString(t, text_);
      textBytes_ = std::move(t.out);
    }
    text.out.insert(text.out.end(), textBytes_.begin(), textBytes_.end());
    text.field(6208).zigzag(kestrel::text_style::kBorder | kestrel::text_style::kMulti);
    kestrel::testing::WireMessage message;
    message.whole(kestrel::type::kComposite, 1, ++version_, root);
    message.whole(kestrel::type::kText, kTextId, version_, text);
    return kestrel::testhost::frameOn(kestrel::VRegistry::kWireChannel, message.bytes());
  }
  void show(kestrel::testhost::Message message) {
    host_.send(std::move(message));
    if (!wait([&] { return model() && model()->version >= static_cast<int64_t>(version_.load()); })) {
      throw std::runtime_error("the model message was not applied");
    }
    const auto composite = kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kComposite, 1));
    view_->setContent(tk::make<kestrel::Theme>(
        baselineTheme(), tk::make<tk::Align>(tk::Alignment::topLeft(), kestrel::mapWidgetFromValue(composite))));
    pump();
  }
  void clear() {
    view_->setContent(tk::make<tk::SizedBox>(0.0, 0.0));
    pump();
    state_ = nullptr;
  }

  bool focus() {
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* se = dynamic_cast<tk::StatefulElement*>(&e))
        if (auto* t = dynamic_cast<kestrel::TextImpl*>(&se->state()); t && t->stateModel()->id == kTextId) state_ = t;
      return state_ == nullptr;
    });
    if (state_ == nullptr || !state_->usesLines()) return false;
    state_->swtFocusNode()->requestFocus();
    pump();
    middle();
    return tk::TextInput::instance().currentClient() != nullptr;
  }
  void middle() {
    const std::int64_t half = static_cast<std::int64_t>(state_->lines()->text().size() / 2);
    state_->lines()->setSelection(kestrel::LineSelection(tk::TextSelection::collapsed(half)));
    pump();
  }

  // A character typed in the middle, its Modify read and echoed by the host
  // (on its own thread, as the model's new text), the echo recognised, the
  // frame painted.
  bool keystroke() {
    tk::TextEditingValue value = tk::TextInput::instance().currentClient()->currentTextEditingValue();
    value = value.replaced(value.replacementRange(), u"x");
    const std::uint64_t echoed = version_.load() + 1;
    tk::TextInput::instance().updateEditingValueFromPlatform(value);
    if (!wait([&] { return model()->version >= static_cast<int64_t>(echoed); })) return false;
    pump();
    return true;
  }
  void control(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) {
    press(tk::LogicalKeyboardKey::controlLeft, tk::PhysicalKeyboardKey::controlLeft, true);
    press(logical, physical, true);
    press(logical, physical, false);
    press(tk::LogicalKeyboardKey::controlLeft, tk::PhysicalKeyboardKey::controlLeft, false);
    pump();
  }
  void key(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical) {
    press(logical, physical, true);
    press(logical, physical, false);
    pump();
  }
  const std::u16string& text() const { return text_; }

 private:
  std::shared_ptr<kestrel::VText> model() {
    return std::dynamic_pointer_cast<kestrel::VText>(
        kestrel::VRegistry::instance().valueAt(kestrel::WidgetKey::of(kestrel::type::kText, kTextId)));
  }
  static kestrel::ThemeData baselineTheme() {
    kestrel::ThemeData theme;
    theme.extensions = kestrel::buildThemeRecords(kestrel::ThemeInputs::baseline(false), false);
    return theme;
  }
  void press(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, bool down) {
    tk::KeyEvent e;
    e.type = down ? tk::KeyEventType::down : tk::KeyEventType::up;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
  }
  // Waits on the loop for the host, as the renderer does, rather than
  // spinning through the host's own work.
  // False when the host has not answered within ten seconds.
  template <class F>
  bool wait(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    engine_.loop().runUntilIdle();
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (engine_.loop().io().run_one_until(deadline) == 0) engine_.loop().io().restart();
      engine_.loop().runUntilIdle();
    }
    return true;
  }

  // A string as the host writes it: one byte a unit within Latin-1, UTF-16
  // units otherwise.
  static void hostString(RecordBytes& out, std::u16string_view text) {
    bool latin1 = true;
    for (const char16_t u : text) latin1 = latin1 && u < 0x100;
    out.varint(2 * text.size() + (latin1 ? 1 : 2));
    for (const char16_t u : text) {
      out.out.push_back(static_cast<std::uint8_t>(u & 0xff));
      if (!latin1) out.out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }

  // The host's answer to a Modify of the Text: its text taken as the Text's
  // new text, sent back as the model's change in the form it came in, built
  // in one buffer as a host would write it.
  std::vector<kestrel::testhost::Message> echoOf(const kestrel::testhost::Message& message) {
    std::vector<kestrel::testhost::Message> out;
    const auto frames = kestrel::testhost::frameViews(message);
    if (!frames) return out;
    for (const kestrel::testhost::FrameView& f : *frames) {
      if (f.channel != kestrel::channel::kModifyModify || f.type != kestrel::type::kText || f.id != kTextId) continue;
      const std::optional<std::span<const std::uint8_t>> text = modifiedText(f.body);
      if (!text) continue;
      // The record's header and its one field's key, then the text.
      RecordBytes header;
      header.varint(std::uint64_t(kestrel::type::kText) * 2 + 1).zigzag(kTextId).varint(++version_).varint(1);
      RecordBytes key;
      key.field(5447);
      RecordBytes length;
      length.varint(header.out.size() + key.out.size() + text->size());
      RecordBytes start;
      start.varint(std::uint64_t(kestrel::VRegistry::kWireChannel) * 2);
      kestrel::testhost::Message echo;
      echo.reserve(start.out.size() + 5 + length.out.size() + header.out.size() + key.out.size() + text->size());
      echo.insert(echo.end(), start.out.begin(), start.out.end());
      for (const std::uint8_t b : {1, 0, 0, 0, 2}) echo.push_back(b);  // one record, a change
      for (const RecordBytes* part : {&length, &header, &key})
        echo.insert(echo.end(), part->out.begin(), part->out.end());
      echo.insert(echo.end(), text->begin(), text->end());
      out.push_back(std::move(echo));
    }
    return out;
  }
  // The text field of a Modify body (its length and units as written), or
  // nullopt when the body holds none.
  static std::optional<std::span<const std::uint8_t>> modifiedText(std::span<const std::uint8_t> body) {
    std::size_t at = 0;
    const auto varint = [&]() -> std::optional<std::uint64_t> {
      std::uint64_t v = 0;
      for (int shift = 0; at < body.size() && shift < 64; shift += 7) {
        const std::uint8_t b = body[at++];
        v |= std::uint64_t(b & 0x7f) << shift;
        if ((b & 0x80) == 0) return v;
      }
      return std::nullopt;
    };
    std::int64_t field = 0;
    while (at < body.size() && body[at] != 0) {
      const auto delta = varint();
      if (!delta) return std::nullopt;
      field += static_cast<std::int64_t>(*delta >> 1) ^ -static_cast<std::int64_t>(*delta & 1);
      const std::size_t start = at;
      const auto value = varint();
      if (!value) return std::nullopt;
      if (field != 1879) continue;  // the other Modify fields are zigzag numbers
      const std::uint64_t units = (*value - 1) / 2, width = (*value & 1) ? 1 : 2;
      if (*value == 0 || units * width > body.size() - at) return std::nullopt;
      return body.subspan(start, at - start + units * width);
    }
    return std::nullopt;
  }
  void pump() {
    tk::WidgetsBinding::instance().pump();
    engine_.loop().runUntilIdle();
  }

  tk::Engine engine_;
  tk::Engine::Scope scope_;
  kestrel::testhost::TestHost host_;
  std::unique_ptr<tk::HeadlessView> view_;
  std::u16string text_;
  std::vector<std::uint8_t> textBytes_;  // text_ as the host writes it
  kestrel::TextImpl* state_ = nullptr;
  std::atomic<std::uint64_t> version_ = 0;
};

// Plain copies of the long text, standing for the copies a keystroke in it
// cannot avoid.
void copies(int count) {
  static const std::u16string big = hostLinesOf(100'000);
  for (int i = 0; i < count; ++i) {
    std::u16string copy = big;
    benchmark::DoNotOptimize(copy.data());
  }
}

// The wire's own share of a keystroke in the long text, with none of the
// renderer's work: a plain WebSocket client on this thread, set up as the
// renderer's, writes a message as long as the long text's Modify, and a
// plain server on a thread of its own answers with one as long as its echo.
class BareRoundTrip {
 public:
  BareRoundTrip() : acceptor_(serverIo_, {asio::ip::make_address("127.0.0.1"), 0}) {
    const std::string text = narrow(hostLinesOf(100'000));
    out_.assign(text.size() + 16, 'm');
    answer_.assign(text.size() + 16, 'e');
    server_ = std::thread([this] { serve(); });
    tcp::socket socket(io_);
    socket.connect(acceptor_.local_endpoint());
    socket.set_option(tcp::no_delay(true));
    client_.emplace(std::move(socket));
    client_->binary(true);
    client_->read_message_max(0);
    client_->write_buffer_bytes(std::size_t{1} << 18);
    client_->handshake("127.0.0.1", "/");
  }
  ~BareRoundTrip() {
    beast::error_code ignored;
    client_->close(websocket::close_code::normal, ignored);
    server_.join();
  }
  // The Modify out, the echo in.
  void once() {
    client_->write(asio::buffer(out_));
    client_->read(in_);
    in_.consume(in_.size());
  }
  // A byte out, the model's message in: the wire's share of a first frame.
  void fetch() {
    client_->write(asio::buffer(out_.data(), 1));
    client_->read(in_);
    in_.consume(in_.size());
  }

 private:
  static std::string narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
  void serve() {
    beast::error_code ec;
    tcp::socket socket = acceptor_.accept(ec);
    if (ec) return;
    socket.set_option(tcp::no_delay(true), ec);
    websocket::stream<tcp::socket> ws(std::move(socket));
    ws.auto_fragment(false);
    ws.read_message_max(0);
    ws.accept(ec);
    ws.binary(true);
    beast::flat_buffer buffer;
    while (!ec) {
      ws.read(buffer, ec);
      buffer.consume(buffer.size());
      if (!ec) ws.write(asio::buffer(answer_), ec);
    }
  }

  asio::io_context io_, serverIo_;
  tcp::acceptor acceptor_;
  std::thread server_;
  std::optional<websocket::stream<tcp::socket>> client_;
  std::string out_, answer_;
  beast::flat_buffer in_;
};

void textKeystrokes(benchmark::State& state, int lines, int bigCopies, bool bareRoundTrip = false) {
  LineText text(lines);
  text.firstFrame();
  if (!text.focus()) {
    state.SkipWithError("the Text has no focused line editor");
    return;
  }
  std::optional<BareRoundTrip> wire;
  if (bareRoundTrip) wire.emplace();
  for (auto _ : state) {
    if (!text.keystroke()) {
      state.SkipWithError("the host did not echo the Modify");
      break;
    }
    copies(bigCopies);
    if (wire) wire->once();
  }
}
void TextKeystrokeIn100000Lines(benchmark::State& state) { textKeystrokes(state, 100'000, 0); }
BENCHMARK(TextKeystrokeIn100000Lines);
void TextKeystrokeIn100LinesPlusThreeCopies(benchmark::State& state) { textKeystrokes(state, 100, 3); }
BENCHMARK(TextKeystrokeIn100LinesPlusThreeCopies);
// The short keystroke, the new document's copy and the bare wire.
void TextKeystrokeIn100LinesPlusOneCopyAndTheBareRoundTrip(benchmark::State& state) {
  textKeystrokes(state, 100, 1, true);
}
BENCHMARK(TextKeystrokeIn100LinesPlusOneCopyAndTheBareRoundTrip);

void textFirstFrames(benchmark::State& state, int lines, int bigCopies, bool bareMessage = false) {
  LineText text(lines);
  std::optional<BareRoundTrip> wire;
  if (bareMessage) wire.emplace();
  for (auto _ : state) {
    state.PauseTiming();
    kestrel::testhost::Message message = text.message();
    state.ResumeTiming();
    text.show(std::move(message));
    copies(bigCopies);
    if (wire) wire->fetch();
    state.PauseTiming();
    text.clear();
    state.ResumeTiming();
  }
}
void TextFirstFrameOf100000Lines(benchmark::State& state) { textFirstFrames(state, 100'000, 0); }
BENCHMARK(TextFirstFrameOf100000Lines)->Unit(benchmark::kMillisecond);
void TextFirstFrameOf100LinesPlusOneCopy(benchmark::State& state) { textFirstFrames(state, 100, 1); }
BENCHMARK(TextFirstFrameOf100LinesPlusOneCopy)->Unit(benchmark::kMillisecond);
// The short first frame, the document's copy and the bare long message.
void TextFirstFrameOf100LinesPlusOneCopyAndTheBareMessage(benchmark::State& state) {
  textFirstFrames(state, 100, 1, true);
}
BENCHMARK(TextFirstFrameOf100LinesPlusOneCopyAndTheBareMessage)->Unit(benchmark::kMillisecond);

void textKeys(benchmark::State& state, int lines, bool selectAll) {
  LineText text(lines);
  text.firstFrame();
  if (!text.focus()) {
    state.SkipWithError("the Text has no focused line editor");
    return;
  }
  for (auto _ : state) {
    if (selectAll) {
      text.control(tk::LogicalKeyboardKey::keyA, tk::PhysicalKeyboardKey::keyA);
    } else {
      text.key(tk::LogicalKeyboardKey::pageDown, tk::PhysicalKeyboardKey::pageDown);
    }
    state.PauseTiming();
    text.middle();
    state.ResumeTiming();
  }
}
void TextSelectAllIn100000Lines(benchmark::State& state) { textKeys(state, 100'000, true); }
BENCHMARK(TextSelectAllIn100000Lines);
void TextSelectAllIn100Lines(benchmark::State& state) { textKeys(state, 100, true); }
BENCHMARK(TextSelectAllIn100Lines);
void TextPageDownIn100000Lines(benchmark::State& state) { textKeys(state, 100'000, false); }
BENCHMARK(TextPageDownIn100000Lines);
void TextPageDownIn100Lines(benchmark::State& state) { textKeys(state, 100, false); }
BENCHMARK(TextPageDownIn100Lines);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"KeystrokeIn100000Lines", "KeystrokeIn10Lines"},
                               {"KeystrokeIn100000Lines", "KeystrokeIn10LinesPlusOneCopyOfTheBigText"},
                               {"TextKeystrokeIn100000Lines", "TextKeystrokeIn100LinesPlusThreeCopies"},
                               {"TextKeystrokeIn100000Lines", "TextKeystrokeIn100LinesPlusOneCopyAndTheBareRoundTrip"},
                               {"TextFirstFrameOf100000Lines", "TextFirstFrameOf100LinesPlusOneCopy"},
                               {"TextFirstFrameOf100000Lines", "TextFirstFrameOf100LinesPlusOneCopyAndTheBareMessage"},
                               {"TextSelectAllIn100000Lines", "TextSelectAllIn100Lines"},
                               {"TextPageDownIn100000Lines", "TextPageDownIn100Lines"}});
}
