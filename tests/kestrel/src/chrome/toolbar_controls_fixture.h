// The optional controls row and the scaling control shown headless in a
// bar-high strip, under the theme of a look, driven by synthetic pointer
// and key input and by typing as the platform's text input delivers it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/chrome/toolbar_controls.h"
#include "kestrel/src/config/config_flags.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "toolkit/rendering/paragraph.h"
#include "toolkit/services/text_input.h"
#include "toolkit/widgets/shortcuts.h"
#include "toolkit/widgets/text_field.h"

namespace kestrel::testing {

// A member left unset stays unset in the ConfigFlags too, so the program's own default applies:
// without any of the three the row still offers the theme and translucency switches.
struct RowFlags {
  std::optional<bool> scaling;    // show_scaling_control
  std::optional<bool> noToggles;  // disable_appearance_toggles
  std::optional<bool> palette;    // show_theme_color_palette
};

// Tests call configure and then show, and afterwards find buttons by tooltip and the scaling field
// by widget type. Nothing found is kept between calls, because a pump may rebuild the row and
// replace its elements; look an element up again after each input.
class ToolbarControlsTest : public FamilyTest {
 protected:
  static constexpr double kBarHeight = 26;

  // A strip a little larger than the bar.
  ToolbarControlsTest() { view_ = std::make_unique<tk::HeadlessView>(tk::Size{240, kBarHeight + 8}); }

  // Every call starts from a fresh ConfigFlags, so nothing set by an earlier call remains. The
  // pump lets a row that is already mounted rebuild on the new flags.
  void configure(const RowFlags& f) {
    auto flags = std::make_shared<ConfigFlags>();
    flags->show_scaling_control = f.scaling;
    flags->disable_appearance_toggles = f.noToggles;
    flags->show_theme_color_palette = f.palette;
    applyConfigFlags(flags);
    pump();
  }

  void show(tk::WidgetPtr content, const SceneLook& look = {}) {
    const ThemeData theme = sceneTheme(look);
    show(std::move(content), theme, sceneGround(look, theme));
  }
  // The padding puts the bar at (4, 4) and takes up the view's 8 spare pixels of height, 4 above
  // and 4 below. The width is left open so that the row takes what its buttons need.
  void show(tk::WidgetPtr content, const ThemeData& theme, tk::Color ground) {
    // Tab moves the focus as at the app's root.
    view_->setContent(tk::make<Theme>(
        theme,
        tk::make<tk::TraversalDefaults>(tk::make<tk::ColoredBox>(
            ground, tk::make<ControlOverlay>(tk::make<tk::Align>(
                        tk::Alignment::topLeft(),
                        tk::make<tk::Padding>(tk::EdgeInsets::all(4), tk::make<tk::SizedBox>(std::nullopt, kBarHeight,
                                                                                             std::move(content)))))))));
    pump();
  }

  // The elements come in the order of the tree, which tooltips() relies on for left to right. The
  // visitor returns true throughout so that the visit doesn't end at the first button.
  std::vector<const tk::Element*> buttonElements() {
    std::vector<const tk::Element*> out;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const ToolbarIconButtonWidget*>(&e.widget()) != nullptr) out.push_back(&e);
      return true;
    });
    return out;
  }
  // The cast is unchecked: pass only elements from buttonElements or buttonWith, which have tested
  // the widget's type.
  static const ToolbarIconButtonOptions& specOf(const tk::Element& e) {
    return static_cast<const ToolbarIconButtonWidget&>(e.widget()).options;
  }
  // The row's buttons left to right, by tooltip.
  std::vector<std::u16string> tooltips() {
    std::vector<std::u16string> out;
    for (const tk::Element* e : buttonElements()) out.push_back(specOf(*e).tooltip);
    return out;
  }
  // A missing button is recorded as a test failure and gives null, but the test runs on, so
  // callers check the pointer.
  const tk::Element* buttonWith(const std::u16string& tooltip) {
    for (const tk::Element* e : buttonElements())
      if (specOf(*e).tooltip == tooltip) return e;
    // Each 16-bit unit is cut to one char, which reads correctly for the ASCII tooltips used here.
    ADD_FAILURE() << "no button " << std::string(tooltip.begin(), tooltip.end());
    return nullptr;
  }
  // A button counts as active when it has a tap handler. A missing one gives false on top of the
  // failure from buttonWith.
  bool active(const std::u16string& tooltip) {
    const tk::Element* e = buttonWith(tooltip);
    return e != nullptr && static_cast<bool>(specOf(*e).onTap);
  }
  // The box in the coordinates of the view, where synthetic pointer events land. Only the origin
  // goes through the transform, and the size is the box's own; an element without a render box
  // gives an empty rectangle.
  static tk::Rect boxOf(const tk::Element& e) {
    const auto* box = dynamic_cast<const tk::RenderBox*>(e.renderObject());
    if (box == nullptr) return {};
    const tk::Offset at = box->getTransformTo(nullptr).mapPoint({0, 0});
    return tk::Rect::fromLTWH(at.dx, at.dy, box->size().width, box->size().height);
  }
  static tk::Offset centreOf(const tk::Rect& r) { return r.center(); }
  void tap(const std::u16string& tooltip) {
    if (const tk::Element* e = buttonWith(tooltip)) click(centreOf(boxOf(*e)));
  }

  // The scaling control's field.
  const tk::Element* fieldElement() {
    const tk::Element* found = nullptr;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (dynamic_cast<const tk::TextField*>(&e.widget()) != nullptr) found = &e;
      return found == nullptr;
    });
    return found;
  }
  // The placeholder text makes a comparison fail with a readable message when the control has no
  // field.
  std::u16string fieldText() {
    const tk::Element* e = fieldElement();
    if (e == nullptr) return u"<no field>";
    return static_cast<const tk::TextField&>(e->widget()).options().controller->text();
  }
  // The loop runs before the pump so that work queued by the click is done when the next frame is
  // built. The ASSERT leaves this helper, not the calling test.
  void tapField() {
    const tk::Element* e = fieldElement();
    ASSERT_NE(e, nullptr);
    click(centreOf(boxOf(*e)));
    engine_.loop().runUntilIdle();
    pump();
  }
  // Needs a focused field, as the platform's edits go to the current text input client. The
  // field's own text is sent back with all of it selected, so the typed text replaces it: "100"
  // with selection 0 to 3 becomes "13". Empty text types nothing and leaves the selection
  // standing.
  void selectAllAndType(const std::u16string& text) {
    ASSERT_NE(tk::TextInput::instance().currentClient(), nullptr);
    const std::u16string all = tk::TextInput::instance().currentClient()->currentTextEditingValue().text;
    tk::TextInput::instance().updateEditingValueFromPlatform(
        {all, tk::TextSelection{0, static_cast<std::int64_t>(all.size())}, {}});
    engine_.loop().runUntilIdle();
    typeText(text);
  }
  void enter() { key(tk::LogicalKeyboardKey::enter, tk::PhysicalKeyboardKey::enter); }
  // Leaves the field for the next control.
  void tabAway() { key(tk::LogicalKeyboardKey::tab, tk::PhysicalKeyboardKey::tab); }

  // Compares the whole plain text of a paragraph, so a part of a longer text doesn't match.
  bool shows(const std::u16string& text) {
    bool found = false;
    view_->rootElement().visitDescendants([&](tk::Element& e) {
      if (auto* p = dynamic_cast<tk::RenderParagraph*>(e.renderObject()))
        found = found || p->textPainter().text()->toPlainText() == text;
      return !found;
    });
    return found;
  }

  static double scale() { return appScaleNotifier().value(); }
  // Changes the scale from outside the control, and pumps so that a mounted control has seen the
  // new value on return.
  void setScale(double value) {
    setUserAppScale(value);
    refreshAppScale();
    pump();
  }
};

}  // namespace kestrel::testing
