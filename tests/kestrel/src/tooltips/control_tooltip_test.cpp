// The tooltip a control shows after the pointer rests on it, end to end: the
// test host sends the controls over loopback, the renderer shows them
// headless under a theme, synthetic pointer events go through the toolkit's
// dispatcher and the tip is read back as widgets and pixels. Time is the
// loop's fake clock.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/control_tessel.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/display_theme_extension.h"
#include "kestrel/src/theme/records/theme_records.h"
#include "kestrel/src/theme/records/tooltip_theme_extension.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "kestrel/src/tooltips/tooltip_rich.h"
#include "tests/kestrel/src/controls/host_fixture.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {
namespace {

using testing::RecordBytes;
using testing::WireMessage;
using tk::PointerEventType;
using F = testhost::Frame;

// These tests send a composite with a button and a label over the wire, show the models or a
// control built on the label under a theme, rest the pointer on a control and examine what the
// view then holds. The order matters: sendScene() puts the models in place, show() builds the
// theme and the widgets, and only then can rest() raise a tip. show() leaves the theme in theme_,
// so the expected colours and offsets come from the records that were drawn with. The last test
// follows the same pointer moves from the host's side, as enter and exit frames.
constexpr int64_t kComposite = type::kComposite, kButton = type::kButton, kLabel = type::kLabel;
constexpr int64_t kCompositeId = 1, kButtonId = 3, kLabelId = 4;
// The fake time rest() lets pass. A tip has to be due by then, since the tests look for one after
// a single pump.
constexpr int kHoverDelayMs = 560;

// A control that offers its tooltip as a card, as a Canvas does.
class CardOfferingState final : public ControlImplOf<LabelSwt, VLabel> {
 public:
  // This answer alone does not bring a card: the third case of the card test offers one with
  // custom tooltips off and gets the plain box.
  bool offersTooltipCard() const override { return true; }
  tk::WidgetPtr build(tk::BuildContext& context) override {
    // The listener handles nothing and is there to be hit. Its sized box paints nothing, so opaque
    // makes the whole 80 x 20 area a target for the pointer.
    return wrap(context, tk::make<tk::Listener>(tk::Listener::Callbacks{}, tk::make<tk::SizedBox>(80.0, 20.0),
                                                tk::HitTestBehavior::opaque));
  }
};

// Built on the label's own model, so its state is found under kLabelId and its tooltip text is the
// one sendScene() sent.
class CardOfferingSwt final : public LabelSwt {
 public:
  explicit CardOfferingSwt(std::shared_ptr<VLabel> model) : LabelSwt(std::move(model), nullptr) {}
  std::unique_ptr<tk::State> createState() const override { return std::make_unique<CardOfferingState>(); }
};

class ControlTooltips : public testing::HostTest {
 protected:
  // Both settings are process-wide and would otherwise carry over into the next test.
  void TearDown() override {
    setConfigFlags(ConfigFlags{});
    ThemeCore::instance().darkModeActive = false;
  }

  // A composite (0, 0, 200, 100) holding a button (10, 10, 80, 20) and a
  // label (10, 50, 80, 20), each with a tooltip.
  void sendScene() {
    RecordBytes composite;
    // The count goes out as one more than the number of children: two refs follow the 3.
    composite.field(1025).varint(3).ref(kButtonId).ref(kLabelId);
    testing::rect(composite, 0, 0, 200, 100);
    RecordBytes button;
    testing::rect(button, 10, 10, 80, 20);
    button.field(1168).string("Save (Ctrl+S)");
    RecordBytes label;
    testing::rect(label, 10, 50, 80, 20);
    // The text ends in a shortcut in parentheses, a form that can also become a card, so the card
    // test can use this same label.
    label.field(1168).string("Save (Ctrl+S)");
    sendModels(WireMessage()
                   .whole(kComposite, kCompositeId, 1, composite)
                   .whole(kButton, kButtonId, 1, button)
                   .whole(kLabel, kLabelId, 1, label),
               kLabel, kLabelId);
  }
  // The look is set in three places that must agree: the theme core, the theme's dark flag and the
  // records built for it. Aligning to the top left keeps the composite at the view's origin, so
  // scene coordinates serve as pointer positions: (20, 15) hits the button at (10, 10, 80, 20).
  void show(bool dark, tk::WidgetPtr content) {
    ThemeCore::instance().darkModeActive = dark;
    theme_.dark = dark;
    theme_.extensions = buildThemeRecords(ThemeInputs::baseline(dark), dark);
    view_->setContent(
        tk::make<Theme>(theme_, tk::make<ControlOverlay>(tk::make<tk::ColoredBox>(
                                    0xFF808080, tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(content))))));
    pump();
  }
  void showComposite(bool dark) { show(dark, mapWidgetFromValue(modelAt(kComposite, kCompositeId))); }
  // The hover has to come first, as the delay counts from it; the pump after the wait builds the
  // tip.
  void rest(tk::Offset at) {
    pointer(PointerEventType::hover, at);
    advanceMs(kHoverDelayMs);
    pump();
  }
  template <class R>
  const R& record() {
    // Needs a show() before it. The reference points into theme_.extensions, which the next show()
    // replaces, so fetch it again after each one.
    return *theme_.extensions.get<R>();
  }

  // The shown tip's box in the view, if one shows.
  std::optional<tk::Rect> tipBox() {
    // Measures the child of the tip's layout, which is the tip itself, not the layout around it.
    // Mapping the child's origin up to the root gives view coordinates, comparable with pointer
    // positions. Stays empty when no layout is in the tree or it has no child.
    std::optional<tk::Rect> box;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const PointerTooltipLayout*>(&e.widget()) == nullptr) return true;
      auto* layout = dynamic_cast<tk::RenderBox*>(e.renderObject());
      if (layout != nullptr && layout->child() != nullptr) {
        const tk::Offset at = layout->child()->getTransformTo(nullptr).mapPoint({});
        box = tk::Rect::fromLTWH(at.dx, at.dy, layout->child()->size().width, layout->child()->size().height);
      }
      return false;
    });
    return box;
  }
  template <class W>
  bool tipShows() {
    // Searches only below the tip's layout, so a widget of type W elsewhere in the scene does not
    // count. With no tip the answer is false.
    bool found = false;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const PointerTooltipLayout*>(&e.widget()) == nullptr) return true;
      e.visitDescendants([&](tk::Element& inner) {
        found = found || dynamic_cast<const W*>(&inner.widget()) != nullptr;
        return !found;
      });
      return false;
    });
    return found;
  }
  std::optional<tk::TextStyle> tipTextStyle() {
    // Takes the first paragraph under the tip that has a text span; one without a span leaves the
    // style empty and the walk goes on.
    std::optional<tk::TextStyle> style;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const PointerTooltipLayout*>(&e.widget()) == nullptr) return true;
      e.visitDescendants([&](tk::Element& inner) {
        if (auto* paragraph = dynamic_cast<tk::RenderParagraph*>(inner.renderObject())) {
          if (const auto& span = paragraph->textPainter().text()) style = span->style;
        }
        return !style;
      });
      return false;
    });
    return style;
  }
  tk::Color pixelAt(tk::Offset at) {
    // Without the flush the pixel could come from an earlier frame.
    headless().flushPaint();
    return headless().pixel(static_cast<int>(at.dx), static_cast<int>(at.dy));
  }

  ThemeData theme_;
};

// Weighs the channels as stored, without linearising them. The weights add up to 1, so white gives
// 1 and the grey 0xFF808080 gives 128 / 255, about 0.5.
double luminance(tk::Color c) {
  return (0.2126 * tk::colorRed(c) + 0.7152 * tk::colorGreen(c) + 0.0722 * tk::colorBlue(c)) / 255.0;
}

TEST_F(ControlTooltips, TheTipWearsTheThemeInForce) {
  sendScene();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    showComposite(dark);
    rest({20, 15});
    const std::optional<tk::Rect> box = tipBox();
    ASSERT_TRUE(box);
    const auto& tip = record<TooltipThemeExtension>();
    const tk::Color ground = record<DisplayThemeExtension>().tooltipBackgroundColor;
    // In the left padding, clear of the border and the text.
    const tk::Color fill = pixelAt({box->left + tip.pointerTooltipPadding.left / 2 + 1, box->top + box->height() / 2});
    EXPECT_EQ(fill, ground) << std::hex << fill;
    // Checks the look apart from the record: a light colour in the dark record would pass the
    // comparison above but fail here.
    EXPECT_EQ(luminance(fill) < 0.3, dark) << std::hex << fill;
    const std::optional<tk::TextStyle> style = tipTextStyle();
    ASSERT_TRUE(style);
    EXPECT_EQ(style->color, tip.messageStyle.color);
    EXPECT_EQ(style->fontSize, tip.messageStyle.fontSize);
    // Placed at the pointer plus the record's offset.
    EXPECT_EQ(box->left, 20 + tip.pointerOffsetX);
    EXPECT_EQ(box->top, 15 + tip.pointerOffsetY);
    // (150, 90) lies on the composite but outside both children, and the composite has no tooltip.
    // The tip must go at the next pump, with no time passing.
    pointer(PointerEventType::hover, {150, 90});
    pump();
    EXPECT_FALSE(tipBox());
  }
}

TEST_F(ControlTooltips, OnlyAControlThatOffersACardShowsOne) {
  sendScene();
  auto label = std::dynamic_pointer_cast<VLabel>(modelAt(kLabel, kLabelId));
  ASSERT_TRUE(label);
  struct Case {
    const char* name;
    bool customTooltips;
    bool offers;
    bool card;
  };
  // A card needs both the flag and the offer. The other cases must still show a tip, which
  // tipBox() proves before its kind is checked.
  for (const Case& c : {Case{"plain control, custom tooltips on", true, false, false},
                        Case{"offering control, custom tooltips on", true, true, true},
                        Case{"offering control, custom tooltips off", false, true, false}}) {
    SCOPED_TRACE(c.name);
    ConfigFlags flags;
    flags.custom_tooltip = c.customTooltips;
    setConfigFlags(flags);
    tk::Offset at{20, 55};  // on the label inside the composite
    if (c.offers) {
      show(false, tk::make<CardOfferingSwt>(label));
      auto* state = stateOf<CardOfferingState>(kLabelId);
      ASSERT_NE(state, nullptr);
      const auto* box = dynamic_cast<const tk::RenderBox*>(state->context().renderObject());
      ASSERT_TRUE(box != nullptr && box->hasSize());
      // The control now stands alone, without the composite, so its place is read from the layout;
      // (10, 5) is well inside its 80 x 20.
      at = box->getTransformTo(nullptr).mapPoint({10, 5});
    } else {
      showComposite(false);
    }
    rest(at);
    ASSERT_TRUE(tipBox());
    EXPECT_EQ(tipShows<RichToolTipCard>(), c.card);
    EXPECT_EQ(tipShows<tk::DecoratedBox>(), true) << "a card or the plain box";
    pointer(PointerEventType::hover, {150, 90});
    pump();
    // Lets the hover run out, so the next case starts without a tip.
    advanceMs(1000);
    pump();
  }
}

// While a settle hold is in force, a pointer that leaves the button is not reported to the host.
// Either the release or the two-second limit ends the hold, and the next pump then sends the exit
// and the enter together.
TEST_F(ControlTooltips, ASettleHoldKeepsTheHoveredControlForTwoSecondsAtMost) {
  sendScene();
  showComposite(false);
  struct Case {
    const char* name;
    std::optional<int> releasedAfterMs;  // none: never released
    int settlesAfterMs;
  };
  for (const Case& c : {Case{"released", 700, 700}, Case{"never released", std::nullopt, 2000}}) {
    SCOPED_TRACE(c.name);
    pointer(PointerEventType::hover, {20, 15});  // onto the button
    advanceMs(1000);
    pump();
    barrier();
    // The frames of earlier cases stay in the list, so crossings are counted from here. The
    // barrier first lets the enter onto the button arrive.
    const size_t before = frames({channel::kMouseTrackMouseEnter, channel::kMouseTrackMouseExit}).size();
    // Taken after the button was entered and before the pointer leaves it, so that it is the
    // button that is held.
    std::function<void()> release = HoverExclusivityArbiter::instance().holdSettle();
    pointer(PointerEventType::hover, {150, 90});  // out onto the composite
    pump();
    const auto crossings = [&] {
      barrier();
      return frames({channel::kMouseTrackMouseEnter, channel::kMouseTrackMouseExit}).size() - before;
    };
    // Stops one millisecond short: nothing may be sent at 699 or 1999, and both frames must be
    // there after 700 or 2000.
    advanceMs(c.settlesAfterMs - 1);
    pump();
    EXPECT_EQ(crossings(), 0u) << "frozen while held";
    advanceMs(1);
    if (c.releasedAfterMs) release();
    pump();  // settles a frame after the hold ends
    ASSERT_EQ(crossings(), 2u);
    const auto got = frames({channel::kMouseTrackMouseEnter, channel::kMouseTrackMouseExit});
    // The exit comes first, in the button's own coordinates: (150 - 10, 90 - 10) is (140, 80). The
    // composite sits at the origin, so its enter keeps (150, 90).
    EXPECT_EQ(got[got.size() - 2], (F{channel::kMouseTrackMouseExit, kButton, kButtonId, point(140, 80)}));
    EXPECT_EQ(got.back(), (F{channel::kMouseTrackMouseEnter, kComposite, kCompositeId, point(150, 90)}));
    release();  // a late release does nothing more
    // Longer than the two-second limit, so a timer left over from the hold would have fired by now
    // and shown up as extra frames.
    advanceMs(3000);
    pump();
    EXPECT_EQ(crossings(), 2u);
  }
}

}  // namespace
}  // namespace kestrel
