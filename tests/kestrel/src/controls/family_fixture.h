// End-to-end fixture of the widget families: the test host sends models
// over a real loopback socket, the renderer shows them headless under the
// light or dark theme at their host bounds, synthetic pointer and key
// events go through the toolkit's dispatchers, and the host reads the SWT
// events that come back. Time is the loop's fake clock. A model that did
// not apply fails the test.
//
// Goldens: matchesGolden compares the view with a PNG under the goldens/
// folder beside the test (KESTREL_GOLDEN_DIR); regenerate them all with the
// README's goldens command.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/host/test_host.h"
#include "tests/kestrel/src/controls/golden_file.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "tests/kestrel/src/registry/wire_model_message.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/services/hardware_keyboard.h"
#include "toolkit/services/text_input.h"
#include "toolkit/views/headless_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"

namespace kestrel::testing {

namespace wire_type {
using type::kButton, type::kCLabel, type::kComposite, type::kGroup, type::kLabel, type::kLink, type::kProgressBar,
    type::kScale, type::kSlider, type::kSpinner;
}

inline RecordBytes& utf16(RecordBytes& r, const std::string& ascii) { return r.string(ascii); }

// One model of a scene: its type, id and fields in ascending tag order.
struct SceneModel {
  int64_t type = 0;
  int64_t id = 0;
  RecordBytes fields;
  // A child of the root composite; false for a model another one refers to.
  bool top = true;
};

// An image record holding a PNG of straight RGBA pixels, referred to by id
// (RecordBytes::ref) from a model's image field.
inline RecordBytes pngImage(int width, int height, const std::vector<uint8_t>& rgba) {
  const std::vector<uint8_t> png = tk::encodePng(width, height, rgba);
  RecordBytes data;
  data.field(2816).varint(png.size() + 1);
  data.out.insert(data.out.end(), png.begin(), png.end());
  data.field(2818).zigzag(height).field(2819).zigzag(width).endNested();
  RecordBytes image;
  image.field(2753).zigzag(height).field(2754).byte(1);
  image.out.insert(image.out.end(), data.out.begin(), data.out.end());
  image.field(2757).zigzag(width);
  return image;
}

inline std::vector<testhost::Message> bodies(const std::vector<testhost::Frame>& frames) {
  std::vector<testhost::Message> out;
  for (const auto& f : frames) out.push_back(f.body);
  return out;
}

// A theme a scene is shown in: the baseline scheme the records are written
// against, or the theme the renderer ships (the one a host that names no
// theme gets), each light or dark.
struct SceneLook {
  bool dark = false;
  bool shipped = false;
  // The golden's suffix and the test's name: light, dark, shipped_light, shipped_dark.
  std::string name() const { return std::string(shipped ? "shipped_" : "") + (dark ? "dark" : "light"); }
};

inline std::vector<SceneLook> everyLook() { return {{false, false}, {true, false}, {false, true}, {true, true}}; }

// The theme of the look, and the ground the scene stands on: the page of the
// shipped theme, or the fixed grounds of the baseline.
inline ThemeData sceneTheme(const SceneLook& look) {
  ThemeCore::instance().darkModeActive = look.dark;
  if (look.shipped) return namedThemeFor(std::nullopt).build(std::nullopt, look.dark);
  ThemeData theme;
  theme.dark = look.dark;
  theme.extensions = buildThemeRecords(ThemeInputs::baseline(look.dark), look.dark);
  return theme;
}
// The same with the theme's own colour scheme set to the baseline's too, for
// parts that read the scheme rather than their records.
inline ThemeData sceneThemeWithScheme(const SceneLook& look) {
  ThemeData theme = sceneTheme(look);
  if (!look.shipped) theme.scheme = look.dark ? ColorScheme::baselineDark() : ColorScheme::baselineLight();
  return theme;
}
inline tk::Color sceneGround(const SceneLook& look, const ThemeData& theme) {
  if (look.shipped) return theme.pageBackground();
  return look.dark ? 0xFF1E1E1E : 0xFFFFFFFF;
}

class FamilyTest : public HostTest {
 protected:
  static constexpr int64_t kRootId = 1;

  FamilyTest() : HostTest({320, 200}) {}

  // Sends the composite (id 1, 320 x 200) with the children and shows it.
  void showScene(const std::vector<SceneModel>& children, bool dark = false) {
    showScene(children, SceneLook{dark, false});
  }
  void showScene(const std::vector<SceneModel>& children, const SceneLook& look) {
    RecordBytes composite;
    const auto tops = std::count_if(children.begin(), children.end(), [](const SceneModel& c) { return c.top; });
    composite.field(1025).varint(static_cast<uint64_t>(tops) + 1);
    for (const auto& c : children)
      if (c.top) composite.ref(c.id);
    rect(composite, 0, 0, 320, 200);
    WireMessage message;
    for (const auto& [id, image] : sceneImages) message.image(id, image);
    message.whole(wire_type::kComposite, kRootId, 1, composite);
    // Versions add up along a message.
    for (size_t i = 0; i < children.size(); ++i)
      message.whole(children[i].type, children[i].id, 1, children[i].fields), versions_[children[i].id] = i + 2;
    host.send(testhost::frameOn(VRegistry::kWireChannel, message.bytes()));
    VRegistry& registry = VRegistry::instance();
    ASSERT_TRUE(waitFor([&] {
      for (const auto& c : children)
        if (registry.valueAt(WidgetKey::of(c.type, c.id)) == nullptr) return false;
      return registry.valueAt(WidgetKey::of(wire_type::kComposite, kRootId)) != nullptr;
    }));
    const auto model = registry.valueAt(WidgetKey::of(wire_type::kComposite, kRootId));
    const ThemeData theme = sceneTheme(look);
    const tk::Color ground = sceneGround(look, theme);
    tk::WidgetPtr scene = mapWidgetFromValue(model);
    if (sceneAround) scene = sceneAround(std::move(scene));
    view_->setContent(tk::make<Theme>(
        theme, tk::make<tk::ColoredBox>(
                   ground, tk::make<ControlOverlay>(tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(scene))))));
    pump();
  }

  // A change of some fields of a model, as the host sends it: the next
  // version of the model, based on the one before.
  void change(int64_t type, int64_t id, const RecordBytes& fields) {
    const uint64_t version = ++versions_[id];
    host.send(testhost::frameOn(VRegistry::kWireChannel, WireMessage().change(type, id, version, 1, fields).bytes()));
    ASSERT_TRUE(waitFor([&] {
      const auto m = VRegistry::instance().valueAt(WidgetKey::of(type, id));
      return m && m->version >= static_cast<int64_t>(version);
    }));
    pump();
  }

  void advanceMs(int ms) {
    engine_.loop().advance(int64_t{ms} * 1000);
    pump();
  }

  // Runs the 150 ms blends that the last input or host change started to
  // their end: one frame starts them, the next one 200 ms later ends them.
  void settleBlends() {
    advanceMs(0);
    advanceMs(200);
  }

  void pointer(tk::PointerEventType type, tk::Offset at, int64_t buttons = 0) {
    HostTest::pointer(type, at, buttons);
    pump();
  }
  void press(tk::Offset at, int64_t buttons = tk::kPrimaryButton) {
    pointer(tk::PointerEventType::hover, at);
    pointer(tk::PointerEventType::down, at, buttons);
  }
  void moveTo(tk::Offset at, int64_t buttons = tk::kPrimaryButton) { pointer(tk::PointerEventType::move, at, buttons); }
  void release(tk::Offset at) { pointer(tk::PointerEventType::up, at, 0); }
  void click(tk::Offset at, int64_t buttons = tk::kPrimaryButton) {
    press(at, buttons);
    release(at);
  }
  void key(tk::LogicalKeyboardKey logical, tk::PhysicalKeyboardKey physical, std::optional<std::u16string> ch = {}) {
    tk::KeyEvent e;
    e.logicalKey = logical;
    e.physicalKey = physical;
    e.character = ch;
    e.timeStamp = engine_.loop().nowMicros();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    e.type = tk::KeyEventType::up;
    e.character.reset();
    tk::HardwareKeyboard::instance().dispatchKeyEvent(e);
    engine_.loop().runUntilIdle();
    pump();
  }
  // Typing as the platform's text input delivers it into the focused
  // field: the text replaces the composing range or selection at once.
  void commit(const std::u16string& typed) {
    ASSERT_NE(tk::TextInput::instance().currentClient(), nullptr);
    tk::TextEditingValue value = tk::TextInput::instance().currentClient()->currentTextEditingValue();
    value = value.replaced(value.replacementRange(), typed);
    tk::TextInput::instance().updateEditingValueFromPlatform(value);
    engine_.loop().runUntilIdle();
    pump();
  }
  // The same, one character at a time.
  void typeText(const std::u16string& text) {
    for (const char16_t c : text) commit(std::u16string(1, c));
  }

  // Everything the renderer sent so far on the channels.
  std::vector<testhost::Frame> sent(const std::set<int64_t>& channels) {
    barrier();
    return frames(channels);
  }
  // The bodies of every event on the channel the host heard, in order.
  std::vector<testhost::Message> heard(int64_t channel) { return bodies(sent({channel})); }

  // The view against goldens/<name>.png, each channel within the tolerance.
  void expectGolden(const std::string& name, int tolerance = 24) {
    pump();
    const auto path = std::filesystem::path(KESTREL_GOLDEN_DIR) / (name + ".png");
    expectPngMatchesGolden(headless().readPng(), path, name, tolerance);
  }

  std::map<int64_t, uint64_t> versions_;
  // Image records the next scene sends before its models, by image id.
  std::vector<std::pair<int64_t, RecordBytes>> sceneImages;
  // What the next scene is shown inside (a bar's scopes, for instance).
  std::function<tk::WidgetPtr(tk::WidgetPtr)> sceneAround;
};

// A golden test of a family in every look: declare it with TEST_P on a
// subclass and instantiate it with KESTREL_IN_EVERY_LOOK, and it gets one
// golden per look, <base>_<look>.png.
class FamilyLookTest : public FamilyTest, public ::testing::WithParamInterface<SceneLook> {
 protected:
  const SceneLook& look() const { return GetParam(); }
  void showScene(const std::vector<SceneModel>& children) { FamilyTest::showScene(children, look()); }
  void expectLookGolden(const std::string& base, int tolerance = 24) {
    expectGolden(base + "_" + look().name(), tolerance);
  }
};

#define KESTREL_IN_EVERY_LOOK(suite)                                                           \
  INSTANTIATE_TEST_SUITE_P(Looks, suite, ::testing::ValuesIn(::kestrel::testing::everyLook()), \
                           [](const auto& info) { return info.param.name(); })

}  // namespace kestrel::testing
