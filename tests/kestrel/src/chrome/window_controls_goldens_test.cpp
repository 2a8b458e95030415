// The window controls in their three looks and the overlay strip on pixels,
// in every look of the theme. Regenerate with
//   KESTREL_UPDATE_GOLDENS=1 ctest -R csd_scaffold_test
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/chrome/csd_scaffold.h"
#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/chrome/window_controls.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "tests/kestrel/src/controls/family_fixture.h"
#include "tests/kestrel/src/dialogs/keyed_taps.h"
#include "toolkit/widgets/basic.h"

namespace kestrel::testing {
namespace {

// Draws one scene per test and compares it with the golden of the look the test runs in. Flags and
// window state are set before show(), which builds and pumps the scene.
class ChromeLooks : public FamilyLookTest {
 protected:
  ThemeData theme() const { return sceneThemeWithScheme(look()); }
  void show(tk::WidgetPtr content) {
    const ThemeData shown = theme();
    view_->setContent(tk::make<Theme>(
        shown, tk::make<tk::ColoredBox>(
                   sceneGround(look(), shown),
                   tk::make<ControlOverlay>(tk::make<tk::Align>(tk::Alignment::topLeft(), std::move(content))))));
    pump();
  }
  void configure(const std::u16string& placement, const std::u16string& os,
                 std::optional<std::u16string> titlebar = std::nullopt) {
    // Starts from fresh flags, so a titlebar colour left out here is absent, not carried over from
    // an earlier call.
    ConfigFlags flags;
    flags.csd_placement = placement;
    flags.csd_os = os;
    flags.csd_titlebar_color = std::move(titlebar);
    setConfigFlags(flags);
  }
  // One window per row: active, inactive, maximized, and one the pointer
  // rests on.
  void showRows(const std::u16string& os) {
    configure(u"toolbar", os);
    std::vector<tk::WidgetPtr> rows;
    for (int i = 0; i < 4; ++i) {
      auto window = std::make_shared<CsdWindow>("test/window/" + std::to_string(i));
      // Row 0 is plainly active, row 1 inactive, row 2 active and maximized. Row 3 has the state
      // of row 0, so the two differ by the pointer alone.
      window->active.setValue(i != 1);
      window->maximized.setValue(i == 2);
      // Shares ownership with the fixture, so the windows live as long as the test that draws
      // them.
      windows_.push_back(window);
      rows.push_back(tk::make<tk::SizedBox>(
          200.0, 36.0,
          tk::make<CsdWindowScope>(window, tk::make<tk::Align>(tk::Alignment::centerLeft(), WindowControls())),
          std::make_shared<tk::ValueKey<std::string>>("row" + std::to_string(i))));
    }
    show(tk::make<tk::Padding>(tk::EdgeInsets::all(6), tk::make<tk::Column>(std::move(rows))));
  }
  // Moves the pointer to x from the row's left edge, at half its height. The row must have been
  // shown, as its place is looked up by key.
  void hoverIn(const std::string& row, double x) {
    const auto box = keyedRect(*view_, row);
    ASSERT_TRUE(box);
    pointer(tk::PointerEventType::hover, {box->left + x, box->top + box->height() / 2});
  }

  std::vector<std::shared_ptr<CsdWindow>> windows_;
};

TEST_P(ChromeLooks, MacTrafficLights) {
  showRows(u"mac");
  hoverIn("row3", 30);
  expectLookGolden("csd_controls_mac");
}

TEST_P(ChromeLooks, WindowsButtons) {
  showRows(u"windows");
  // Past two buttons of 46 and half of a third: 115.
  hoverIn("row3", 46 * 2 + 23);  // the close button
  expectLookGolden("csd_controls_windows");
}

TEST_P(ChromeLooks, GnomeButtons) {
  showRows(u"linux");
  // Past a gap of 8, a button of 24 and another gap of 8, then half a button: 52.
  hoverIn("row3", 8 + 24 + 8 + 12);  // the middle button
  expectLookGolden("csd_controls_gnome");
}

TEST_P(ChromeLooks, OverlayStripInAnExplicitColour) {
  configure(u"overlay", u"linux", u"2B3A55");
  // CsdShell is given no window here, so the title goes to the primary one; it is set first so
  // that the pumped scene has it.
  CsdWindow::primary().title.setValue(u"Quarterly report \u2014 Kestrel");
  show(tk::make<tk::SizedBox>(320.0, 60.0, CsdShell(tk::make<tk::SizedBox>(std::nullopt, std::nullopt))));
  expectLookGolden("csd_overlay_explicit");
}

TEST_P(ChromeLooks, OverlayStripInTheThemesColour) {
  configure(u"overlay", u"windows");
  CsdWindow::primary().title.setValue(u"A title far too long for the strip, which it shares with the drag area");
  show(tk::make<tk::SizedBox>(320.0, 60.0, CsdShell(tk::make<tk::SizedBox>(std::nullopt, std::nullopt))));
  expectLookGolden("csd_overlay_theme");
}

KESTREL_IN_EVERY_LOOK(ChromeLooks);

}  // namespace
}  // namespace kestrel::testing
