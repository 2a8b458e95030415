// A Display root whose main shell holds workbench bars, sent by the loopback
// host: the scene's models go out as one wire message with the shell and
// the display after them, the renderer shows them headless in a theme of
// the given look, and the rails' record comes from RailsHostTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/menus/menu_tessel.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "tests/kestrel/src/chrome/rails_fixture.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/live/live_fixture.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"

namespace kestrel::testing {

// One model of the scene, its fields in ascending tag order.
struct ShellModel {
  int64_t type = 0;
  int64_t id = 0;
  RecordBytes fields;
};

inline RecordBytes& childrenOf(RecordBytes& r, const std::vector<int64_t>& ids) {
  r.field(1025).varint(ids.size() + 1);
  for (const int64_t id : ids) r.ref(id);
  return r;
}
// A label at the bounds.
inline ShellModel label(int64_t id, int64_t x, int64_t y, int64_t w, int64_t h, const std::string& text = "",
                        bool visible = true) {
  RecordBytes r;
  rect(r, x, y, w, h);
  if (!visible) r.boxedBoolean(1169, false);
  if (!text.empty()) r.field(2945).string(text);
  return {type::kLabel, id, r};
}
// A composite of the type (a bar by its wire type) at the bounds, with the
// children; bounds width below 0 sends none. A red one has a red ground.
inline ShellModel composite(int64_t type, int64_t id, std::vector<int64_t> kids, int64_t x, int64_t y, int64_t w,
                            int64_t h, bool visible = true, bool red = false) {
  RecordBytes r;
  if (!kids.empty()) childrenOf(r, kids);
  if (red) r.field(1152).byte(1).bytes({0x00, 0x00, 0xff, 0xff});  // stored blue first
  if (w >= 0) rect(r, x, y, w, h);
  if (!visible) r.boxedBoolean(1169, false);
  return {type, id, r};
}

class ShellSceneTest : public RailsHostTest {
 protected:
  static constexpr int64_t kDisplayId = 1, kShellId = 2;

  void SetUp() override {
    RailsHostTest::SetUp();
    ShellImpl::registerOps();
    MenuImpl::registerOps();
  }

  // A view (and main shell) of another size than 400 x 300.
  void useView(tk::Size size) {
    view_ = std::make_unique<tk::HeadlessView>(size);
    shellSize_ = size;
  }

  // Shows the display root in the theme of the look.
  void showDisplay(const SceneLook& look = {}) {
    const ThemeData theme = sceneTheme(look);
    ground_ = sceneGround(look, theme);
    auto display = std::make_shared<VDisplay>();
    display->id = kDisplayId;
    view_->setContent(tk::make<Theme>(
        theme, tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
                   tk::Positioned::fill(tk::make<tk::ColoredBox>(ground_)),
                   tk::make<DisplaySwt>(display, std::make_shared<const tk::ValueKey<int64_t>>(kDisplayId))})));
    pump();
  }

  // The main shell (the view's size) with the children, after the models; the
  // shell's extra fields (its menu bar) are written after its bounds.
  // Returns once every model is held at the version sent.
  void sendShell(const std::vector<int64_t>& children, const std::vector<ShellModel>& models,
                 const std::function<void(RecordBytes&)>& shellExtra = nullptr) {
    RecordBytes shell;
    if (!children.empty()) childrenOf(shell, children);
    rect(shell, 0, 0, static_cast<int64_t>(shellSize_.width), static_cast<int64_t>(shellSize_.height));
    if (shellExtra) shellExtra(shell);
    RecordBytes display;
    display.field(1795).zigzag(kShellId);
    display.field(1797).varint(2).ref(kShellId);
    WireMessage message;
    // A record's version is the running sum of the deltas in its message.
    uint64_t delta = sent_ + 1;
    for (const ShellModel& m : models) message.whole(m.type, m.id, delta, m.fields), delta = 1;
    message.whole(type::kShell, kShellId, delta, shell);
    message.holder(type::kDisplay, kDisplayId, 1, display);
    sent_ += models.size() + 2;
    const int64_t last = static_cast<int64_t>(sent_);
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    ASSERT_TRUE(waitFor([&] {
      for (const ShellModel& m : models) {
        const auto held = VRegistry::instance().valueAt(WidgetKey::of(m.type, m.id));
        if (!held) return false;
      }
      const auto shellHeld = VRegistry::instance().valueAt(WidgetKey::of(type::kShell, kShellId));
      return shellHeld && shellHeld->version >= last - 1;
    }));
    pump();
    pump();
  }

  // A newer record of one model alone, as the host sends a change of it.
  void resend(const ShellModel& m) {
    const int64_t version = static_cast<int64_t>(++sent_);
    host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage().whole(m.type, m.id, version, m.fields).bytes()));
    ASSERT_TRUE(waitFor([&] {
      const auto held = VRegistry::instance().valueAt(WidgetKey::of(m.type, m.id));
      return held && held->version >= version;
    }));
    pump();
  }

  template <class S = WidgetSwtState>
  std::vector<S*> statesOf(int64_t id) {
    return liveStatesUnder<S>(view_->rootElement(), id);
  }
  template <class S>
  S& onlyState(int64_t id) {
    const auto found = statesOf<S>(id);
    if (found.size() != 1) throw std::runtime_error("not one state of id " + std::to_string(id));
    return *found.front();
  }
  // The box of a state's render object in view coordinates.
  static tk::Rect boxOf(WidgetSwtState& state) {
    const auto* box = dynamic_cast<const tk::RenderBox*>(state.context().renderObject());
    if (box == nullptr) return {};
    const tk::Offset at = box->getTransformTo(nullptr).mapPoint({0, 0});
    return tk::Rect::fromLTWH(at.dx, at.dy, box->size().width, box->size().height);
  }

  tk::Color pixel(int x, int y) {
    headless().flushPaint();
    return headless().pixel(x, y);
  }
  // Pixels in the box that differ from the colour by more than the tolerance.
  int pixelsOff(tk::Rect box, tk::Color colour, int tolerance = 24) {
    headless().flushPaint();
    int off = 0;
    for (int y = static_cast<int>(box.top); y < static_cast<int>(box.bottom); ++y)
      for (int x = static_cast<int>(box.left); x < static_cast<int>(box.right); ++x)
        if (!near(headless().pixel(x, y), colour, tolerance)) ++off;
    return off;
  }
  static bool near(tk::Color a, tk::Color b, int tolerance = 24) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (da > tolerance || da < -tolerance) return false;
    }
    return true;
  }

  // The view against goldens/status_<name>.png, each channel within the
  // tolerance but for a few anti-aliased edge pixels.
  void expectGolden(const std::string& name, int tolerance = 24) {
    pump();
    const auto path = std::filesystem::path(KESTREL_GOLDEN_DIR) / ("status_" + name + ".png");
    expectPngMatchesGolden(headless().readPng(), path, name, tolerance);
  }

  tk::Color ground_ = 0xFFFFFFFF;
  tk::Size shellSize_{400, 300};

 private:
  uint64_t sent_ = 0;
};

}  // namespace kestrel::testing
