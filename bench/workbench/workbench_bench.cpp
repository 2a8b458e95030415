// What the view rails cost per frame in a main shell whose side bar is a
// left rail:
// - the host resending an unchanged rails record of 40 folders with 10
//   views each, with the next frame, against an empty message and its
//   frame (UnchangedRails / EmptyMessage, wanted within 1.1: nothing
//   rebuilds or repaints);
// - the pointer entering and leaving one button of 400 against the same
//   on a rail of one button (Hover400 / Hover1, wanted within 1.2: that
//   button repaints alone).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/headless_window.h"
#include "bench/ratio_main.h"
#include "bench/themed_display.h"
#include "kestrel/src/chrome/csd_scaffold.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/gestures/pointer_event.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace {

using kestrel::testing::RecordBytes;
using kestrel::testing::WireMessage;

constexpr int64_t kShell = kestrel::type::kShell, kSideBar = kestrel::type::kSideBar,
                  kFolder = kestrel::type::kCTabFolder, kItem = kestrel::type::kCTabItem,
                  kDisplay = kestrel::type::kDisplay, kRails = kestrel::type::kViewRails;
constexpr int64_t kMain = 1'000'000, kBar = 1'000'001, kHolder = 1;
constexpr int64_t kLeft = 16384;
// No button shows as selected, so the hover shows on every one.
constexpr int64_t kNoSelection = 4;
// A rail of 400 buttons is 400 x 38 high with its separators; the view
// holds all of it below the window's title strip.
constexpr double kWidth = 120, kHeight = 16'000;

class RailWindow : public bench::HeadlessWindow {
 public:
  // A main shell whose side bar is a left rail of `folders` docked folders
  // of `views` views each, half in the top group and half in the bottom.
  RailWindow(int folders, int views) : HeadlessWindow({kWidth, kHeight}, {kWidth - 10, 12}) {
    kestrel::registerWidgetOps();  // the rails' holder record among them
    kestrel::ConfigFlags flags;
    flags.csd_placement = u"overlay";
    kestrel::setConfigFlags(flags);
    bench::showThemedDisplay(*view_);
    pump();
    WireMessage message;
    int64_t next = 1;
    for (int f = 0; f < folders; ++f) {
      const int64_t folder = next++;
      RecordBytes items;
      items.field(516).varint(views + 1);
      std::vector<int64_t> itemIds;
      for (int v = 0; v < views; ++v) {
        itemIds.push_back(next++);
        items.ref(itemIds.back());
      }
      for (const int64_t id : itemIds) {
        RecordBytes item;
        item.field(2881).string("View " + std::to_string(id));
        message.whole(kItem, id, 1, item);
      }
      items.field(523).zigzag(0);
      message.whole(kFolder, folder, 1, items);
      folders_.push_back(folder);
    }
    message.whole(kSideBar, kBar, 1, bench::placed(0, 0, 40, kHeight));
    RecordBytes shell = bench::placed(0, 0, kWidth, kHeight);
    shell.field(1025).varint(2).ref(kBar);
    message.whole(kShell, kMain, 1, shell);
    RecordBytes holder;
    holder.field(1795).zigzag(kMain).field(1797).varint(2).ref(kMain);
    message.holder(kDisplay, 1, 1, holder);
    message.holder(kRails, kHolder, 1, rails());
    kestrel::VRegistry::instance().applyWire(message.bytes());
    pump();
    pump();
    // The resend, made once: making it is the host's cost, not the
    // renderer's. Only its version moves, in place: versions count from a
    // message's start, and from 2^21 to 2^28 a version's varint is 4 bytes.
    const auto resend = [&](uint64_t version) {
      return WireMessage().holder(kRails, kHolder, version, rails()).bytes();
    };
    resend_ = resend(kFirstResend);
    // Where the version stands: the first byte the next version changes.
    const std::vector<uint8_t> following = resend(kFirstResend + 1);
    while (versionAt_ < resend_.size() && resend_[versionAt_] == following[versionAt_]) ++versionAt_;
  }

  // The same arrangement again under the next version, and its frame.
  [[gnu::noinline]] void resendRails() {
    const uint64_t version = ++railsVersion_;
    for (int i = 0; i < 4; ++i) {
      resend_[versionAt_ + i] = static_cast<uint8_t>(((version >> (7 * i)) & 0x7F) | (i < 3 ? 0x80 : 0));
    }
    kestrel::VRegistry::instance().applyWire(resend_);
    pump();
  }

  [[gnu::noinline]] void emptyMessage() {
    kestrel::VRegistry::instance().applyWire(empty_);
    pump();
  }

  // The pointer onto the first button and off the rail, a frame each; false
  // when the button showed no hover. Kept out of line, so that a profiler can
  // collect the hover alone (--toggle-collect=*hoverOnce*).
  [[gnu::noinline]] bool hoverOnce() {
    const tk::Offset onButton{22, kestrel::csdContentInsetTop() + 12};
    const tk::Color before = view_->pixel(onButton.dx, onButton.dy);
    hover(onButton);
    pump();
    const tk::Color hovered = view_->pixel(onButton.dx, onButton.dy);
    hover({kWidth - 10, 12});
    pump();
    return hovered != before;
  }

 private:
  RecordBytes rails() const {
    RecordBytes r;
    r.field(6400).varint(folders_.size() * 2 + 1);
    for (size_t i = 0; i < folders_.size(); ++i)
      r.zigzag(folders_[i]).zigzag((i < (folders_.size() + 1) / 2 ? 0 : 1) | kNoSelection);
    r.field(6401).varint(2).ref(kBar);
    r.field(6402).varint(folders_.size() + 1);
    for (const int64_t folder : folders_) r.ref(folder);
    r.field(6404).varint(3).zigzag(kBar).zigzag(kLeft);
    return r;
  }
  static constexpr uint64_t kFirstResend = uint64_t{1} << 21;

  std::vector<int64_t> folders_;
  std::vector<uint8_t> resend_;
  const std::vector<uint8_t> empty_ = WireMessage().bytes();
  std::size_t versionAt_ = 0;
  uint64_t railsVersion_ = kFirstResend;
};

void UnchangedRails(benchmark::State& state) {
  RailWindow window(40, 10);
  for (auto _ : state) window.resendRails();
}
void EmptyMessage(benchmark::State& state) {
  RailWindow window(40, 10);
  for (auto _ : state) window.emptyMessage();
}
BENCHMARK(UnchangedRails);
BENCHMARK(EmptyMessage);

void hover(benchmark::State& state, int folders, int views) {
  RailWindow window(folders, views);
  for (auto _ : state) {
    if (!window.hoverOnce()) state.SkipWithError("the button showed no hover");
  }
}
void Hover400(benchmark::State& state) { hover(state, 40, 10); }
void Hover1(benchmark::State& state) { hover(state, 1, 1); }
BENCHMARK(Hover400);
BENCHMARK(Hover1);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"UnchangedRails", "EmptyMessage"}, {"Hover400", "Hover1"}});
}
