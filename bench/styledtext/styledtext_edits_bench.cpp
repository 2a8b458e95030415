// What an edit of a long StyledText costs, a frame each, against the same
// in a short one, in the same run:
// - typing one character in the view of a 100,000-line document and taking
//   it back (TextChange applied, the line laid out again, the geometry
//   splice written, the frame painted), against a 100-line document
//   (Typing100000 / Typing100, wanted within 1.2);
// - restyling one line with a style-index delta and back, in the same
//   documents, which have a style run on every line (Restyle100000 /
//   Restyle100, wanted within 1.2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/ratio_main.h"
#include "bench/styledtext/styled_window.h"
#include "kestrel/src/families/styledtext/styledtext_tessel.h"
#include "kestrel/src/registry/style_index_change.h"

namespace {

using bench::RecordBytes;
using bench::StyledWindow;
using bench::WireMessage;

constexpr std::size_t kEditedLine = 10;  // in the view

class EditWindow : public StyledWindow {
 public:
  explicit EditWindow(int lines) : StyledWindow(lines) {
    show();
    for (const int64_t entry : {1, 0}) {
      std::vector<int64_t> restyled = index_;
      restyled[3 * kEditedLine + 1] = entry;
      checksums_.push_back(kestrel::intListChecksum(restyled));
    }
  }

  // One character typed in the middle of the edited line, then taken back.
  [[gnu::noinline]] bool typeAndTakeBack() {
    const int64_t at = lineStart(kEditedLine) + 10;
    const int64_t paints = this->paints();
    edit(at, at, "x");
    edit(at, at + 1, "");
    return this->paints() >= paints + 2;
  }

  // The edited line's run on the italic entry, then back on the bold one.
  [[gnu::noinline]] bool restyleAndBack() {
    const int64_t paints = this->paints();
    for (std::size_t i = 0; i < 2; ++i) {
      RecordBytes delta;
      delta.field(4886).varint(8);
      for (const int64_t v : {kestrel::kStyleIndexDeltaMarker, checksums_[i], int64_t{0}, int64_t{0},
                              static_cast<int64_t>(3 * kEditedLine + 1), int64_t{1}, i == 0 ? int64_t{1} : int64_t{0}})
        delta.zigzag(v);
      WireMessage message;
      message.change(bench::kStyled, bench::kStyledId, static_cast<uint64_t>(model()->version) + 1, 1, delta);
      kestrel::VRegistry::instance().applyWire(message.bytes());
      pump();
    }
    return this->paints() >= paints + 2;
  }

 private:
  void edit(int64_t start, int64_t end, const char* text) {
    RecordBytes body;
    body.field(1863).zigzag(end).field(1877).zigzag(start).field(1879).string(text).endNested();
    kestrel::StyledTextImpl::textChangeOp(bench::kStyledId, body.out, 0, body.out.size());
    pump();
  }

  std::vector<int64_t> checksums_;
};

void typing(benchmark::State& state, int lines) {
  EditWindow window(lines);
  if (!window.applied() || !window.typeAndTakeBack()) {
    state.SkipWithError("the edit did not paint");
    return;
  }
  for (auto _ : state) window.typeAndTakeBack();
}
void Typing100000(benchmark::State& state) { typing(state, 100'000); }
void Typing100(benchmark::State& state) { typing(state, 100); }
BENCHMARK(Typing100000);
BENCHMARK(Typing100);

void restyle(benchmark::State& state, int lines) {
  EditWindow window(lines);
  if (!window.applied() || !window.restyleAndBack()) {
    state.SkipWithError("the restyle did not paint");
    return;
  }
  for (auto _ : state) window.restyleAndBack();
}
void Restyle100000(benchmark::State& state) { restyle(state, 100'000); }
void Restyle100(benchmark::State& state) { restyle(state, 100); }
BENCHMARK(Restyle100000);
BENCHMARK(Restyle100);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"Typing100000", "Typing100"}, {"Restyle100000", "Restyle100"}});
}
