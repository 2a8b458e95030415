// A keystroke's replacement in a 100,000-line document against one in a
// 100-line document plus one plain copy of the long text: the document is
// immutable, so its successor copies the text once; the line starts are
// shared in chunks and not copied whole, so nothing else grows with the
// text. The third run is the 100,000-line replacement against one plain
// copy alone, the floor the long text cannot go under.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/ratio_main.h"
#include "kestrel/src/editing/line_document.h"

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

// Types "x" in the middle of the last-but-one line, then takes it back, so
// the document keeps its size.
void replacements(benchmark::State& state, int lines, bool plusBigCopy) {
  auto document = std::make_shared<const kestrel::LineDocument>(linesOf(lines));
  const std::u16string big = plusBigCopy ? linesOf(100'000) : std::u16string();
  const std::int64_t at = document->lineStart(document->lineCount() - 2) + 5;
  bool typed = false;
  for (auto _ : state) {
    document = std::make_shared<const kestrel::LineDocument>(typed ? document->replaced(at, at + 1, u"")
                                                                   : document->replaced(at, at, u"x"));
    typed = !typed;
    benchmark::DoNotOptimize(document->lineCount());
    if (plusBigCopy) {
      std::u16string copy = big;
      benchmark::DoNotOptimize(copy.data());
    }
  }
}

void OneCopyOfTheBigText(benchmark::State& state) {
  const std::u16string big = linesOf(100'000);
  for (auto _ : state) {
    std::u16string copy = big;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(OneCopyOfTheBigText);

void ReplacementIn100000Lines(benchmark::State& state) { replacements(state, 100'000, false); }
BENCHMARK(ReplacementIn100000Lines);

void ReplacementIn100LinesPlusOneCopyOfTheBigText(benchmark::State& state) { replacements(state, 100, true); }
BENCHMARK(ReplacementIn100LinesPlusOneCopyOfTheBigText);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"ReplacementIn100000Lines", "ReplacementIn100LinesPlusOneCopyOfTheBigText"},
                               {"ReplacementIn100000Lines", "OneCopyOfTheBigText"}});
}
