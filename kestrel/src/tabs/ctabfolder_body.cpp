// The folder's build: the strip above or below the body, the page stack of
// the tabs' controls, the children the folder leaves at their host bounds,
// the outline, the pointer tracking and a view stack's rail drop box.
#include <algorithm>
#include <map>

#include "kestrel/src/chrome/translucent_chrome.h"
#include "kestrel/src/chrome/view_rails.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/family_look.h"
#include "kestrel/src/controls/hover_arbiter.h"
#include "kestrel/src/controls/small_render.h"
#include "kestrel/src/controls/widget_host_utils.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/registry/watched_keys.h"
#include "kestrel/src/tabs/ctabfolder_tessel.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/theme_record.h"
#include "kestrel/src/theme/settings/view_rails_theme_settings.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

// Compared with the model's tabPosition in folderLook; another value, or none, puts the strip on
// top.
constexpr std::int64_t kSwtBottom = 1024;

std::size_t itemCount(const VCTabFolder& model) { return model.items ? model.items->size() : 0; }

// ---- the body's looks

// The values a build derives from the model and the theme.
struct FolderLook {
  // The optional fields fill up in steps: none without a strip, bodySide alone with a strip, and
  // the other three together once an outline is wanted. bodyDecoration relies on this when it
  // reads frameColor after testing outlineSide alone.
  bool tabsAtBottom = false;
  double stripHeight = 32;
  bool showsStrip = true;
  // The part of stripHeight that goes beyond the height the host asked for; the bar gets both
  // numbers.
  double cutHeight = 0;
  double bodyBorderWidth = 2;
  std::optional<tk::BorderSide> bodySide;
  std::optional<tk::BorderSide> outlineSide;
  std::optional<tk::Color> ground;
  std::optional<tk::Color> frameColor;
};

// The useSwtBorder switch rules both others out. After it an explicit borderVisible from the host
// wins, even a false one over a set border bit; the style bit counts when borderVisible is absent.
bool outlineWanted(const VCTabFolder& model) {
  if (!useSwtBorder()) return false;
  return model.borderVisible.value_or((model.style & swt::kBorder) != 0);
}

// Both highlight flags must be present and true, and there must be a tab to highlight: an absent
// selection reads as -1 and so counts as not active.
bool isActive(const VCTabFolder& model) {
  return model.highlightEnabled == true && model.highlightActive == true && model.selection.value_or(-1) >= 0 &&
         itemCount(model) > 0;
}

FolderLook folderLook(tk::BuildContext& context, const VCTabFolder& model, const CTabFolderThemeExtension& theme) {
  FolderLook look;
  look.tabsAtBottom = model.tabPosition == kSwtBottom;
  // An absent height and a height of zero differ: absent means 32, while an explicit 0 hides the
  // strip, although stripHeight still comes out as 32.
  const double hostTabHeight = model.tabHeight ? static_cast<double>(*model.tabHeight) : 32.0;
  look.stripHeight = std::max(hostTabHeight, 32.0);
  look.showsStrip = hostTabHeight != 0;
  // A host height of 24 gives a strip of 32 and a cut of 8; a host height of 40 gives a strip of
  // 40 and a cut of 0.
  look.cutHeight = std::max(0.0, look.stripHeight - hostTabHeight);
  look.bodyBorderWidth = ctabFolderBodyBorderWidth(model.style);
  if (!look.showsStrip) return look;
  look.bodySide = tk::BorderSide{theme.bodyBorderColor, look.bodyBorderWidth};
  if (!outlineWanted(model)) return look;
  look.outlineSide = tk::BorderSide{theme_record::over(theme.frameColor, theme.frameBaseColor), 1};
  look.ground = widget_utils::getBackgroundColor(model.background.get(), theme.tabBarBackgroundColor, &context);
  // An active folder takes the colour of its selected tab for the body's frame; an inactive one
  // repeats the ground, so the frame blends into it.
  look.frameColor = isActive(model) ? widget_utils::getBackgroundColor(model.selectionBackground.get(),
                                                                       theme.tabSelectedBackgroundColor, &context)
                                    : look.ground;
  return look;
}

// The body's frame: open on the strip's side.
tk::BoxDecoration bodyDecoration(const FolderLook& look) {
  tk::BoxDecoration box;
  const tk::BorderSide none{tk::colors::black, 0, tk::BorderStyle::none};
  tk::BorderSide side = none;
  // The outline is tested first because bodySide is set in that case too. The frame then changes
  // colour but keeps the body's width, and the ground is filled in behind the pages.
  if (look.outlineSide) {
    side = tk::BorderSide{*look.frameColor, look.bodyBorderWidth};
    box.color = look.ground;
  } else if (look.bodySide) {
    side = *look.bodySide;
  }
  // The side left as none is the one that meets the strip: the bottom, third, with tabs below, and
  // the top, first, with tabs above.
  box.border =
      look.tabsAtBottom ? tk::Border::sides(side, side, none, side) : tk::Border::sides(none, side, side, side);
  return box;
}

// The pages inside the body's frame, which they never cover.
tk::WidgetPtr framedBody(const FolderLook& look, tk::WidgetPtr pages) {
  // The padding is taken from the same border that is painted, so the two can't drift apart. A
  // frame of 3 under a top strip insets the pages by 3 left, 0 top, 3 right and 3 bottom; without
  // a strip there is no frame and the pages get the whole body.
  const tk::BoxDecoration box = bodyDecoration(look);
  const tk::Border& border = *box.border;
  const tk::EdgeInsets inside{border.left.paintedWidth(), border.top.paintedWidth(), border.right.paintedWidth(),
                              border.bottom.paintedWidth()};
  return tk::make<tk::DecoratedBox>(box, tk::make<tk::Padding>(inside, std::move(pages)));
}

// The corners next to the strip rounded, the others square.
tk::BorderRadius stripCorners(bool tabsAtBottom, double radius) {
  // The first two radii are the top corners and the last two the bottom ones, so the strip's
  // position just decides which pair is round.
  const tk::Radius round = tk::Radius::circular(radius);
  const tk::Radius square = tk::Radius::circular(0);
  if (tabsAtBottom) return {square, square, round, round};
  return {round, round, square, square};
}

// Draws one rounded stroke around the folder. buildShown passes it as the foreground painter, so
// it lies over the strip, the pages and the loose children.
class FolderOutline final : public tk::CustomPainter {
 public:
  FolderOutline(tk::BorderSide side, double radius, bool tabsAtBottom)
      : side_(side), radius_(radius), tabsAtBottom_(tabsAtBottom) {}
  void paint(tk::Canvas& canvas, tk::Size size) override {
    // A stroke is centred on its path. Moving the path in by half the width, 0.5 for a width of 1,
    // keeps the whole line inside the folder instead of losing its outer half to clipping.
    const double inset = side_.width / 2;
    const tk::Rect rect = tk::Rect::fromLTRB(inset, inset, size.width - inset, size.height - inset);
    const tk::RRect outline = stripCorners(tabsAtBottom_, radius_).toRRect(rect);
    tk::Paint paint;
    paint.color = side_.color;
    paint.style = tk::PaintingStyle::stroke;
    paint.strokeWidth = side_.width;
    // Only the bands along the edges: the interior is the pages'.
    paintInEdgeBands(
        canvas, size, [&](tk::Canvas& c) { c.drawRRect(outline, paint); }, radius_ + side_.width + 1, side_.width + 1);
  }
  // A painter of another type, a changed side or a moved strip asks for a repaint. The radius is
  // not compared, which holds as long as buildShown passes the constant 3.
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto* before = dynamic_cast<const FolderOutline*>(&old);
    return before == nullptr || before->side_ != side_ || before->tabsAtBottom_ != tabsAtBottom_;
  }

 private:
  tk::BorderSide side_;
  double radius_;
  bool tabsAtBottom_;
};

// Under translucent chrome a child keeps its own opaque ground.
tk::WidgetPtr keepsOwnGround(tk::BuildContext& context, tk::WidgetPtr child) {
  // Without translucent chrome the child comes back as it is, with no extra widget around it.
  if (!TranslucentChrome::of(context)) return child;
  return TranslucentChrome::folderPage(std::move(child));
}

// Wraps from the inside out: the page marker, then the filled ground if there is one, then the
// clip. The clip must stay outermost so that it cuts the page and the ground to the same corners.
tk::WidgetPtr roundUnderTranslucentStrip(tk::BuildContext& context, bool tabsAtBottom, bool fewerThanTwoBodies,
                                         tk::WidgetPtr body) {
  if (!TranslucentChrome::of(context)) return body;
  constexpr double kRadius = 7;
  tk::WidgetPtr page = TranslucentChrome::folderPage(std::move(body));
  if (fewerThanTwoBodies) {
    tk::BoxDecoration ground;
    // With no theme in reach the ground falls back to the baseline light scheme's surface, so the
    // box has a colour in either case.
    const std::optional<ThemeData> theme = Theme::maybeOf(context);
    ground.color = theme ? theme->scheme.surface() : ColorScheme::baselineLight().surface();
    ground.borderRadius = stripCorners(tabsAtBottom, kRadius);
    page = tk::make<tk::DecoratedBox>(ground, std::move(page));
  }
  return tk::make<tk::ClipRRect>(stripCorners(tabsAtBottom, kRadius), std::move(page), tk::Clip::antiAlias);
}

// ---- a tab's body

// A tab's control at its host size, rebuilt whenever the host moves or
// sizes it; with no usable size it fills the body.
class TabBody final : public tk::StatefulWidget {
 public:
  explicit TabBody(std::shared_ptr<VControl> control) : control(std::move(control)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::shared_ptr<VControl> control;
};

// Watches the control's registry key and sizes the page from the value held there. A host move or
// resize thus rebuilds this one body and need not rebuild the folder.
class TabBodyState final : public tk::StateOf<TabBody> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    // Compares keys, not pointers: another object for the same control keeps the running watch,
    // since build looks up the current value by key anyway.
    if (VRegistry::keyOf(*static_cast<const TabBody&>(old).control) != VRegistry::keyOf(*widget().control)) listen();
  }
  void dispose() override { stopListening(); }

  tk::WidgetPtr build(tk::BuildContext&) override {
    const std::shared_ptr<VControl>& control = widget().control;
    // The bounds come from the registry's value, which may be newer than the control this widget
    // was made with; the widget's own control is the fallback when the registry holds none of this
    // type.
    const auto held = std::dynamic_pointer_cast<VControl>(VRegistry::instance().valueAt(VRegistry::keyOf(*control)));
    const VControl& model = held ? *held : *control;
    tk::WidgetPtr slot = tk::make<BoundsSlot>(control->id, mapWidgetFromValue(control));
    // Both sides must be positive. Bounds of 0 by 300 count as unusable and the control fills the
    // body instead.
    if (model.bounds && model.bounds->width > 0 && model.bounds->height > 0) {
      return tk::make<tk::SizedBox>(static_cast<double>(model.bounds->width), static_cast<double>(model.bounds->height),
                                    std::move(slot));
    }
    return tk::SizedBox::expand(std::move(slot));
  }

 private:
  void listen() {
    // The callback carries no data: it asks for a rebuild, and build reads the new bounds from the
    // registry. The guard and the mounted check drop a change that comes in after this state has
    // gone.
    bounds_.watch(VRegistry::keyOf(*widget().control), life_.guard([this] {
      if (mounted()) setState();
    }));
  }
  void stopListening() { bounds_.stop(); }

  BoundsChanges bounds_;
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> TabBody::createState() const { return std::make_unique<TabBodyState>(); }

// ---- a view stack's rail drop box

// Fills the folder while the rails' drop targets it; never takes the pointer.
class RailDropBox final : public tk::StatefulWidget {
 public:
  explicit RailDropBox(std::int64_t folderId) : folderId(folderId) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::int64_t folderId;
};

class RailDropBoxState final : public tk::StateOf<RailDropBox> {
 public:
  void initState() override {
    // The drop value is shared by all the rails, so a change reaches each mounted box; build then
    // decides by folder id whether this one draws.
    listener_ = ViewRails::drop().addListener(life_.guard([this] {
      if (mounted()) setState();
    }));
  }
  void dispose() override {
    if (listener_) ViewRails::drop().removeListener(*listener_);
  }
  tk::WidgetPtr build(tk::BuildContext& context) override {
    const std::optional<RailDrop>& drop = ViewRails::drop().value();
    // With no drop under way, or one aimed at another folder, the box shrinks to nothing but stays
    // mounted and keeps listening.
    if (!drop || drop->folder != widget().folderId) return tk::SizedBox::shrink();
    const auto record = viewRailsThemeOf(Theme::maybeOf(context));
    tk::BoxDecoration box;
    box.color = record->dropFillColor;
    box.border = tk::Border::all(record->accentColor, 2);
    return tk::make<tk::IgnorePointer>(tk::make<tk::DecoratedBox>(box, tk::SizedBox::expand()));
  }

 private:
  std::optional<tk::ListenerId> listener_;
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> RailDropBox::createState() const { return std::make_unique<RailDropBoxState>(); }

}  // namespace

// The base width is 2 and the border style adds 1, so a bordered folder gets 3.
double ctabFolderBodyBorderWidth(std::int64_t style) { return ((style & swt::kBorder) != 0 ? 1 : 0) + 2; }

// ---- CTabFolderImpl: the build

tk::WidgetPtr CTabFolderImpl::build(tk::BuildContext& context) {
  // buildShown gets the inner context, so its theme and chrome lookups start below this wrapper
  // rather than at the folder itself.
  return TranslucentChrome::opaqueInsideFolder(context, [this](tk::BuildContext& inner) -> tk::WidgetPtr {
    // As the out-of-sight keeper has it, but the shown folder always stands
    // in its OutOfSight: only a hidden one asks whether it holds a browser,
    // which walks every control of every page.
    const VCTabFolder& model = state();
    // An absent visible flag counts as shown; an explicit false is needed to hide the folder.
    const bool hidden = model.visible == false;
    // A hidden folder without a browser becomes an empty box and its pages leave the tree. One
    // that holds a browser is built in full and kept out of sight, so the browser's page stays
    // mounted.
    if (hidden && !out_of_sight::holdsBrowser(model)) return tk::make<tk::SizedBox>(0.0, 0.0);
    return tk::make<OutOfSight>(hidden, buildShown(inner));
  });
}

// Builds from the inside out: framed pages, the column with the strip, loose children, outline,
// pointer tracking, rail drop box, focus, host bounds, inherited colours and font. The order
// decides what paints over what and which part takes in the pointer.
tk::WidgetPtr CTabFolderImpl::buildShown(tk::BuildContext& context) {
  builtAtBounds();
  const VCTabFolder& model = state();
  const CTabFolderThemeExtension& theme = themeRecordOf<CTabFolderThemeExtension>(context);
  const FolderLook look = folderLook(context, model, theme);
  std::shared_ptr<const std::vector<CTabItem>> tabs = getTabItems();
  // Recorded before the bar and the pointer tracking are built, as both read the field.
  // viewRailsChanged later compares against it to see whether this build is out of date.
  wasViewStack_ = isViewStack();

  const std::size_t bodies = model.items ? model.items->size() : 0;
  // The cast turns a negative index into a huge one, so a single comparison catches both ends:
  // index -1, or index 3 with two tabs, shows page 0.
  const std::size_t shown = static_cast<std::size_t>(selectedIndex_) < bodies ? selectedIndex_ : 0;
  const bool fewerThanTwoBodies = bodies < 2;
  tk::WidgetPtr body = framedBody(look, pageStack(shown));
  // Expanded gives the body the height that the strip leaves over.
  body = tk::make<tk::Expanded>(
      roundUnderTranslucentStrip(context, look.tabsAtBottom, fewerThanTwoBodies, std::move(body)));
  // A hidden strip still fills its row with an empty box, so the column has two children either
  // way.
  tk::WidgetPtr strip = tk::make<tk::SizedBox>(0.0, 0.0);
  if (look.showsStrip)
    strip = tk::make<CTabBar>(barConfig(std::move(tabs), look.stripHeight, look.cutHeight, look.outlineSide));
  tk::RenderFlex::Config column;
  column.mainAxisSize = tk::MainAxisSize::max;
  column.crossAxisAlignment = tk::CrossAxisAlignment::center;
  std::vector<tk::WidgetPtr> rows = look.tabsAtBottom ? std::vector<tk::WidgetPtr>{std::move(body), std::move(strip)}
                                                      : std::vector<tk::WidgetPtr>{std::move(strip), std::move(body)};

  std::vector<tk::WidgetPtr> layers{tk::make<tk::Column>(std::move(rows), column)};
  // Added after the column, so the loose children paint over the strip and the pages. looseLayer
  // returns null when there are none, and then no layer is added.
  if (tk::WidgetPtr loose = looseLayer(context)) layers.push_back(tk::Positioned::fill(std::move(loose)));
  tk::WidgetPtr content =
      tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand, tk::Clip::hardEdge);
  if (look.outlineSide) {
    content = tk::make<tk::CustomPaint>(nullptr, std::move(content),
                                        std::make_shared<FolderOutline>(*look.outlineSide, 3, look.tabsAtBottom));
  }
  content = trackFolderPointer(std::move(content));
  if (wasViewStack_) content = railDropLayer(std::move(content));
  content = wrapSurfaceFocus(std::move(content), model.tabStop == true);
  if (const auto tight = widget_utils::getConstraintsFromBounds(model.bounds.get()))
    content = tk::make<tk::ConstrainedBox>(*tight, std::move(content));
  content =
      tk::make<ParentForegroundScope>(model.foreground, model.font, model.selectionForeground, std::move(content));
  return wrap(context, std::move(content));
}

// Hands the bar the model, this build's numbers and the callbacks into the folder. The callbacks
// are tied to life_, which dispose ends, so one that is called late doesn't reach a folder that
// has gone.
CTabBar::Config CTabFolderImpl::barConfig(std::shared_ptr<const std::vector<CTabItem>> tabs, double stripHeight,
                                          double cutHeight, std::optional<tk::BorderSide> outlineSide) {
  CTabBar::Config bar;
  bar.model = std::static_pointer_cast<VCTabFolder>(stateModel());
  bar.folderWidget = std::static_pointer_cast<const CTabFolderSwt>(context().widgetPtr());
  bar.selectedIndex = selectedIndex_;
  bar.items = std::move(tabs);
  bar.tabHeight = stripHeight;
  bar.outlineSide = outlineSide;
  bar.cutHeight = cutHeight;
  bar.topRight = getTopRightComposite();
  bar.isViewStack = wasViewStack_;
  // The bar shares the notifier that trackFolderPointer writes, so a hover change reaches it
  // without a rebuild of the folder.
  bar.folderHovered = folderHovered_;
  bar.onTabSelected =
      life_.guard([this](std::int64_t index, std::int64_t detail) { handleTabSelection(index, detail); });
  bar.onTabClose = life_.guard([this](const std::shared_ptr<VCTabItem>& item) { handleTabClose(item); });
  bar.onMinimize = life_.guard([this] { toggleMinimize(); });
  bar.onMaximize = life_.guard([this] { toggleMaximize(); });
  bar.onTabReorder = life_.guard([this](std::int64_t from, std::int64_t to) { handleTabReorder(from, to); });
  bar.onTabDrop = life_.guard([this](std::int64_t index, std::optional<std::int64_t> itemId, tk::Offset point) {
    handleTabDrop(index, itemId, point);
  });
  bar.onTabDragStarted = life_.guard([this](std::int64_t index) { handleTabDragStarted(index); });
  bar.onShowList = life_.guard([this](tk::BuildContext& chevron, const CTabFolderThemeExtension& theme) {
    handleChevronShowList(chevron, theme);
  });
  // This callback must return something even after the folder has gone, so it checks the watch by
  // hand. It then answers true, as handleStripLayout does when there is nothing more to measure;
  // the two point callbacks below answer with no point.
  bar.onStripLayout = [this, watch = life_.watch()](const std::vector<DrawnTab>& drawn) {
    return !watch.alive() || handleStripLayout(drawn);
  };
  // setValue raises this counter when the host asks for a new layout report.
  bar.stripReportRequests = stripReportRequests_;
  bar.dragPointFor = [this, watch = life_.watch()](tk::Rect global, std::optional<tk::Offset> point) {
    return watch.alive() ? dragPointFor(global, point) : std::nullopt;
  };
  bar.folderPointFor = [this, watch = life_.watch()](tk::Offset global) {
    return watch.alive() ? folderPointFor(global) : std::nullopt;
  };
  return bar;
}

// Every page stays built; only the shown one is in sight. A page whose body
// and visibility did not change keeps its widget, so a selection change
// touches the two pages it swaps. The tabs without a control share one
// empty page, in sight while one of them is shown. Read from the items in
// one pass: most tabs of a large folder have no control, and cost no body.
tk::WidgetPtr CTabFolderImpl::pageStack(std::size_t shown) {
  std::vector<tk::WidgetPtr> pages;
  // Collects this pass's bodies, keyed by the control's address. Each TabBody shares ownership of
  // its control, so the address can't be reused by another control while the entry exists.
  std::map<const VControl*, tk::WidgetPtr> kept;
  std::size_t next = 0;
  // Reuses the wrapper at the same position in the stack, if body and visibility both match. When
  // an earlier page goes, the later ones move up a slot and get new wrappers, though their bodies
  // are still the kept ones.
  const auto keep = [&](tk::WidgetPtr body, bool hidden) {
    if (pages_.size() <= next) pages_.resize(next + 1);
    Page& page = pages_[next++];
    if (!page.wrapped || page.body != body || page.hidden != hidden) {
      page.body = std::move(body);
      page.hidden = hidden;
      page.wrapped = tk::make<OutOfSight>(hidden, page.body);
    }
    pages.push_back(page.wrapped);
  };
  bool empty = false, emptyShown = false;
  const VCTabFolder& model = state();
  const std::size_t n = model.items ? model.items->size() : 0;
  // With tabs A, B and C where B has no control and is the shown one, the stack becomes A hidden,
  // C hidden, then the shared empty page in sight.
  for (std::size_t i = 0; i < n; ++i) {
    const std::shared_ptr<VCTabItem>& item = (*model.items)[i];
    if (!item || !item->control) {
      empty = true;
      emptyShown = emptyShown || i == shown;
      continue;
    }
    tk::WidgetPtr body = tabBody(item);
    // emplace keeps the first body if two tabs name the same control.
    kept.emplace(item->control.get(), body);
    keep(std::move(body), i != shown);
  }
  // Added after the loop, since only then is it known whether a tab without a control is the shown
  // one.
  if (empty) keep(tabBody(nullptr), !emptyShown);
  // Replaced only now because tabBody looks up the previous build's bodies during the loop.
  // Controls that no longer belong to a tab drop out here.
  bodies_ = std::move(kept);
  pages_.resize(next);
  return tk::make<tk::Stack>(std::move(pages), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

tk::WidgetPtr CTabFolderImpl::tabBody(const std::shared_ptr<VCTabItem>& item) {
  if (!item || !item->control) {
    // One filler for the folder's whole life: keep compares widget pointers, and a fresh filler
    // per build would look like a changed page.
    if (!filler_) filler_ = tk::SizedBox::expand();
    return filler_;
  }
  // The same widget while the control is: the page is left alone.
  if (const auto it = bodies_.find(item->control.get()); it != bodies_.end()) return it->second;
  return tk::make<TabBody>(item->control);
}

// Picks the children that neither the strip nor a page shows. The walk follows the children's
// order and stops at the selected tab's control.
std::vector<std::shared_ptr<VControl>> CTabFolderImpl::looseChildren() {
  const VCTabFolder& model = state();
  std::vector<std::shared_ptr<VControl>> loose;
  if (!model.children || model.children->empty()) return loose;
  // Stays empty when the selected tab has no control or the index is out of range; the walk below
  // then runs through all the children.
  std::optional<std::int64_t> selectedKey;
  if (static_cast<std::size_t>(selectedIndex_) < itemCount(model)) {
    const auto& item = (*model.items)[static_cast<std::size_t>(selectedIndex_)];
    if (item && item->control) selectedKey = VRegistry::keyOf(*item->control);
  }
  // Take children S, A, T and B, where A and B are tab controls and T is a ToolBar. With B
  // selected the walk keeps S, skips A and T and stops at B; with A selected it keeps S and stops
  // at A.
  for (const auto& child : *model.children) {
    if (!child) continue;
    const std::int64_t key = VRegistry::keyOf(*child);
    // The children after the selected tab's control wait for their tab.
    if (selectedKey == key) break;
    if (child->widgetName == "ToolBar" || placedByFolder(key)) continue;
    loose.push_back(child);
  }
  return loose;
}

tk::WidgetPtr CTabFolderImpl::looseLayer(tk::BuildContext& context) {
  std::vector<std::shared_ptr<VControl>> loose = looseChildren();
  if (loose.empty()) return nullptr;
  // The loose children alone, at their host bounds.
  auto only = std::make_shared<VComposite>();
  only->id = stateModel()->id;
  only->enabled = state().enabled;
  only->children = std::move(loose);
  return keepsOwnGround(context, tk::make<SashPanelMarker>(false, tk::make<NoLayout>(std::move(only))));
}

tk::WidgetPtr CTabFolderImpl::trackFolderPointer(tk::WidgetPtr child) {
  // Worked out once per build and captured by value, so a change of the top-right composite takes
  // effect with the next build.
  const bool tracking = wasViewStack_ || getTopRightComposite() != nullptr;
  // Reads false while a pointer button is down. The same function serves enter and hover, so the
  // first move after the release can set the value to true again.
  const auto hovered = [this, tracking, watch = life_.watch()](const tk::PointerEvent&) {
    if (watch.alive()) folderHovered_->setValue(tracking && !HoverExclusivityArbiter::instance().pointerDown());
  };
  tk::MouseRegion::Callbacks callbacks;
  callbacks.onEnter = hovered;
  callbacks.onHover = hovered;
  callbacks.onExit = [this, watch = life_.watch()](const tk::PointerEvent&) {
    if (watch.alive()) folderHovered_->setValue(false);
  };
  return tk::make<tk::MouseRegion>(std::move(callbacks), std::move(child), std::nullopt, false);
}

// The box lies above the content and follows the drop through its own listener, so a drag over the
// rails doesn't rebuild the folder.
tk::WidgetPtr CTabFolderImpl::railDropLayer(tk::WidgetPtr child) {
  std::vector<tk::WidgetPtr> layers{std::move(child), tk::Positioned::fill(tk::make<RailDropBox>(stateModel()->id))};
  return tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::loose, tk::Clip::hardEdge);
}

}  // namespace kestrel
