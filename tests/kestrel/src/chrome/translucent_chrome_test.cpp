/*
 * Tests translucent window chrome at three levels: the theme derived from an opaque one, the
 * widgets that read it, and the exchange with the native window. The derived theme makes chrome
 * grounds transparent and carries the opaque theme along, which folder pages return to. The app
 * root asks the window for translucency when the wish changes and turns opaque for good if the
 * window refuses. A Scene joins a headless engine with a recording native side. Native answers
 * arrive when the loop runs, so tests settle the scene before they check what the content saw and
 * what the window was asked.
 */
#include "kestrel/src/chrome/translucent_chrome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "kestrel/src/app/tessel_app.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/theme/records/color_scheme_extension.h"
#include "kestrel/src/theme/records/composite_theme_extension.h"
#include "kestrel/src/theme/records/ctabfolder_theme_extension.h"
#include "kestrel/src/theme/records/sash_theme_extension.h"
#include "kestrel/src/theme/records/toolbar_theme_extension.h"
#include "tests/kestrel/src/chrome/recording_window.h"
#include "tests/toolkit/widgets/harness.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {
namespace {

using testing::RecordingWindow;

// The standard theme with one colour of its scheme replaced, so that the expected ground can be
// worked out from a known toolbar surface.
ThemeData themeWithToolbarSurface(bool dark, tk::Color surfaceToolbar) {
  ThemeData theme = standardTheme().build(std::nullopt, dark);
  ColorSchemeExtension::Changes changes;
  changes.surfaceToolbar = surfaceToolbar;
  return withExtensions(theme, {theme.colorScheme().copyWith(changes)});
}

// The flags are replaced as a whole: a later applyConfigFlags with other flags drops
// translucent_window again.
void configureTranslucent() {
  auto flags = std::make_shared<ConfigFlags>();
  flags->translucent_window = true;
  applyConfigFlags(flags);
}

// A headless engine with a recording native side of the primary window,
// which can show the Display's app root; its content records whether it
// sees translucent chrome.
class Scene {
 public:
  // The builder notes the chrome state each time it is built, so seenTranslucent holds the state
  // of the latest build, not a live value.
  void showApp() {
    harness.show(tk::make<TesselApp>(tk::make<tk::Builder>([this](tk::BuildContext& context) -> tk::WidgetPtr {
                                       seenTranslucent = TranslucentChrome::of(context);
                                       return tk::make<tk::SizedBox>(10.0, 10.0);
                                     }),
                                     ThemeMode::light, std::nullopt, true, true));
  }
  // The native answers arrive, the app rebuilds on what they did and the
  // theme change runs its course.
  void settle() {
    // One round delivers waiting answers, rebuilds, and takes the theme animation to its end. An
    // answer can lead to another request, as a refusal does when the window is then asked to turn
    // opaque, so the round is repeated.
    for (int i = 0; i < 3; ++i) {
      harness.loop().runUntilIdle();
      harness.pump();
      harness.loop().advance(AnimatedTheme::kDuration);
      harness.pump();
    }
  }
  // The requested states in the order of the calls; calls of other methods on the channel are left
  // out.
  std::vector<tk::StandardValue> asked() const {
    std::vector<tk::StandardValue> out;
    for (const auto& call : native.calls()) {
      if (call.method == "setTranslucent") out.push_back(call.arguments["translucent"]);
    }
    return out;
  }
  // Without an answer the handler is removed. The call then fails for want of a receiver and is
  // not recorded, so asked() stays empty.
  void answer(const std::optional<RecordingWindow::Answer>& a) {
    if (a) {
      native.answer("setTranslucent", *a);
    } else {
      native.unplug();
    }
  }

  // The order of these members matters: the harness is built before the recording window plugs in
  // its handler, and it is destroyed after the window has unplugged it.
  tk::testing::Harness harness{{200, 100}};
  RecordingWindow native;
  bool seenTranslucent = false;
};

TEST(TranslucentChromeTest, TheThemeDropsTheChromeGroundsAndKeepsTheOpaqueOne) {
  Scene scene;
  struct Case {
    bool dark;
    tk::Color surfaceToolbar;
    tk::Color ground;
  };
  // Dark: 0x20 moves 8 % of the way to 0xFF, to 0x32.
  for (const Case& c : {Case{false, 0xFFF4F4F4u, 0xC7F4F4F4u}, Case{true, 0xFF202020u, 0xC7323232u}}) {
    SCOPED_TRACE(c.dark ? "dark" : "light");
    const ThemeData opaque = themeWithToolbarSurface(c.dark, c.surfaceToolbar);
    const ThemeData translucent = translucentChromeTheme(opaque);
    // The light ground keeps the toolbar surface and just its alpha drops from 0xFF to 0xC7. The
    // dark one is lightened first: 32 + 0.08 * 223 = 49.84, rounded to 50, which is 0x32, and then
    // gets the same alpha.
    EXPECT_EQ(translucent.background, c.ground);

    const tk::ThemeExtensions& records = translucent.extensions;
    const auto* record = records.get<TranslucentChrome>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->opaqueTheme(), opaque);
    EXPECT_EQ(opaque.extensions.get<TranslucentChrome>(), nullptr) << "the given theme is untouched";

    // In each changed record the grounds behind the chrome become transparent, while the colours
    // checked against the opaque theme, such as the selected tab and the tool bar's border, must
    // stay.
    const auto& folder = *records.get<CTabFolderThemeExtension>();
    const auto& opaqueFolder = *opaque.extensions.get<CTabFolderThemeExtension>();
    EXPECT_EQ(folder.tabBarBackgroundColor, tk::colors::transparent);
    EXPECT_EQ(folder.tabBarBorderColor, tk::colors::transparent);
    EXPECT_EQ(folder.tabSelectedBackgroundColor, opaqueFolder.tabSelectedBackgroundColor);
    const auto& bars = *records.get<ToolBarThemeExtension>();
    EXPECT_EQ(bars.barBackgroundColor, tk::colors::transparent);
    EXPECT_EQ(bars.toolbarAreaBackgroundColor, tk::colors::transparent);
    EXPECT_EQ(bars.borderColor, opaque.extensions.get<ToolBarThemeExtension>()->borderColor);
    const auto& composites = *records.get<CompositeThemeExtension>();
    EXPECT_EQ(composites.mainBackgroundColor, tk::colors::transparent);
    EXPECT_EQ(composites.backgroundColor, opaque.extensions.get<CompositeThemeExtension>()->backgroundColor);
    EXPECT_EQ(records.get<SashThemeExtension>()->backgroundColor, tk::colors::transparent);
    EXPECT_EQ(translucent.colorScheme(), opaque.colorScheme());

    // The other records keep their order; the new ones follow.
    const auto& order = records.inOrder();
    // Four records replace those of the same type, so the count grows by one, the
    // TranslucentChrome record itself.
    ASSERT_EQ(order.size(), opaque.extensions.size() + 1);
    const std::vector<std::type_index> tail{typeid(TranslucentChrome), typeid(CTabFolderThemeExtension),
                                            typeid(ToolBarThemeExtension), typeid(CompositeThemeExtension),
                                            typeid(SashThemeExtension)};
    // Compares the last five records in order: with 12 records, i from 0 to 4 reads the places 7
    // to 11.
    for (size_t i = 0; i < tail.size(); ++i) EXPECT_EQ(order[order.size() - tail.size() + i]->type(), tail[i]);
    EXPECT_EQ(order.front()->type(), opaque.extensions.inOrder().front()->type());
  }
}

TEST(TranslucentChromeTest, TheRecordInterpolatesToItself) {
  Scene scene;
  const ThemeData opaque = standardTheme().build(std::nullopt, false);
  // The theme made here is a temporary, so the record is taken with shared ownership to outlive
  // it.
  const auto record = translucentChromeTheme(opaque).extensions.share<TranslucentChrome>();
  const auto other =
      translucentChromeTheme(standardTheme().build(std::nullopt, true)).extensions.share<TranslucentChrome>();
  const auto sash = opaque.extensions.share<SashThemeExtension>();
  for (const double t : {0.0, 0.5, 1.0}) {
    // The same object is expected back, not an equal copy. Even at 1.0, where an interpolation
    // would normally arrive at the other end, the record stays itself, whether the other is of its
    // own type, of another type or null.
    EXPECT_EQ(record->lerpExtension(other.get(), t), record);
    EXPECT_EQ(record->lerpExtension(sash.get(), t), record);
    EXPECT_EQ(record->lerpExtension(nullptr, t), record);
  }
}

TEST(TranslucentChromeTest, FolderPagesBuildUnderTheOpaqueTheme) {
  Scene scene;
  const ThemeData opaque = standardTheme().build(std::nullopt, false);
  const ThemeData translucent = translucentChromeTheme(opaque);
  struct Seen {
    bool translucent = false;
    bool inPage = false;
    tk::Color background = 0;
  };
  Seen inPage, outside, pageUnderOpaque;
  // The probe reads the place and the theme from the inner context, below opaqueInsideFolder,
  // because that is where a switch to the opaque theme takes effect. It writes through a
  // reference, so the Seen objects must live as long as the tree may build.
  const auto probe = [](Seen& seen) {
    return [&seen](tk::BuildContext& context) {
      return TranslucentChrome::opaqueInsideFolder(context, [&seen](tk::BuildContext& below) -> tk::WidgetPtr {
        const ChromePlace place = translucentChromePlace(below, false);
        seen = {place.translucent, place.inFolderPage, Theme::maybeOf(below)->background};
        return tk::make<tk::SizedBox>(10.0, 10.0);
      });
    };
  };
  // Three places side by side: in a folder page under the translucent theme, outside a page under
  // the same theme, and in a page under the opaque theme. The first must see the opaque background
  // and the second the translucent one; the third is still marked as a page though there is
  // nothing to switch.
  scene.harness.show(tk::make<tk::Column>(std::vector<tk::WidgetPtr>{
      tk::make<Theme>(translucent, TranslucentChrome::folderPage(tk::make<tk::Builder>(probe(inPage)))),
      tk::make<Theme>(translucent, tk::make<tk::Builder>(probe(outside))),
      tk::make<Theme>(opaque, TranslucentChrome::folderPage(tk::make<tk::Builder>(probe(pageUnderOpaque))))}));
  EXPECT_FALSE(inPage.translucent);
  EXPECT_TRUE(inPage.inPage);
  EXPECT_EQ(inPage.background, opaque.background);
  EXPECT_TRUE(outside.translucent);
  EXPECT_FALSE(outside.inPage);
  EXPECT_EQ(outside.background, translucent.background);
  EXPECT_FALSE(pageUnderOpaque.translucent);
  EXPECT_TRUE(pageUnderOpaque.inPage);
}

TEST(TranslucentChromeTest, TheOverrideAsksTheWindowOnlyWhenTheWishChanges) {
  Scene scene;
  scene.answer(tk::StandardValue(true));
  configureTranslucent();
  scene.showApp();
  scene.settle();
  EXPECT_TRUE(scene.seenTranslucent);
  // The override wins over the flag, which still says translucent.
  translucentOverride().setValue(false);
  scene.settle();
  EXPECT_FALSE(scene.seenTranslucent);
  translucentOverride().setValue(true);
  scene.settle();
  EXPECT_TRUE(scene.seenTranslucent);
  EXPECT_EQ(scene.asked(), (std::vector<tk::StandardValue>{true, false, true}));
  // A rebuild for another reason asks nothing.
  auto flags = std::make_shared<ConfigFlags>();
  // These flags no longer set translucent_window, but the override is still true. The wish
  // therefore stays the same while the app rebuilds for the dark theme.
  flags->force_theme = u"dark";
  applyConfigFlags(flags);
  scene.settle();
  EXPECT_TRUE(scene.seenTranslucent);
  EXPECT_EQ(scene.asked().size(), 3u);
  EXPECT_FALSE(translucencyUnsupported());
}

TEST(TranslucentChromeTest, ARefusalTurnsTheChromeOpaqueForGood) {
  struct Case {
    const char* name;
    std::optional<RecordingWindow::Answer> answer;  // none: no handler
  };
  // Anything but a grant counts as a refusal: false, an error, a value of the wrong type, or no
  // receiver at all.
  for (const Case& c :
       {Case{"false", tk::StandardValue(false)}, Case{"an error", RecordingWindow::Error{"failed"}},
        Case{"not a truth value", tk::StandardValue(std::string("yes"))}, Case{"no handler", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    // Each case needs a Scene of its own, as it expects to start translucent although the case
    // before it ended refused.
    Scene scene;
    scene.answer(c.answer);
    configureTranslucent();
    scene.showApp();
    EXPECT_TRUE(scene.seenTranslucent) << "translucent until the answer comes";
    scene.settle();
    EXPECT_FALSE(scene.seenTranslucent);
    EXPECT_TRUE(translucencyUnsupported());
    EXPECT_EQ(translucentOverride().value(), std::optional<bool>(false));
    // With no handler there is no record of the requests to compare.
    if (c.answer) {
      EXPECT_EQ(scene.asked(), (std::vector<tk::StandardValue>{true, false})) << "then the window turns opaque";
    }
    // The user's switch cannot bring it back.
    translucentOverride().setValue(true);
    // The refusal outranks the override: the wish is true again, yet the chrome stays opaque.
    scene.settle();
    EXPECT_FALSE(scene.seenTranslucent);
    EXPECT_FALSE(translucentChrome());
  }
}

TEST(TranslucentChromeTest, TheWindowsAnswer) {
  struct Case {
    const char* name;
    bool translucent;
    std::optional<RecordingWindow::Answer> answer;  // none: no handler
    bool result;
    bool unsupported;
  };
  // An empty answer to a request for translucency counts as a grant. False is a refusal when
  // translucency was asked for, but not when the window was asked to turn opaque. An error or a
  // missing receiver marks translucency as unsupported even for a request to turn opaque.
  for (const Case& c : {Case{"nothing", true, tk::StandardValue(), true, false},
                        Case{"true", true, tk::StandardValue(true), true, false},
                        Case{"false to opaque", false, tk::StandardValue(false), false, false},
                        Case{"false to translucent", true, tk::StandardValue(false), false, true},
                        Case{"an error", false, RecordingWindow::Error{"failed"}, false, true},
                        Case{"not implemented", true, RecordingWindow::NotImplemented{}, false, true},
                        Case{"no handler", false, std::nullopt, false, true}}) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.answer(c.answer);
    // The window is asked directly, without an app root, so the result is that of a single request
    // with no follow-up.
    const tk::Future<bool> answer = setWindowTranslucent(c.translucent);
    scene.harness.loop().runUntilIdle();
    // Reading the result needs a completed future, so the test stops here if the loop left it
    // open.
    ASSERT_TRUE(answer.isComplete());
    EXPECT_EQ(answer.get(), c.result);
    EXPECT_EQ(translucencyUnsupported(), c.unsupported);
  }
}

}  // namespace
}  // namespace kestrel
