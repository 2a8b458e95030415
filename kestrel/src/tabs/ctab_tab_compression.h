// A tab strip that does not scroll: all tabs share the strip's width.
//
// CompressedTabRow measures the selected tab first, then the others in
// order, and stops measuring once their smallest widths pass the width it
// has: tabs it cannot fit are hidden past its end (and still laid out, so
// their labels shorten too). When everything fits at its smallest, the
// free width is shared out in one-pixel steps. The row tells its owner
// after the frame whether something is hidden, and during layout when a
// tab's rectangle moved.
//
// ShrinkableTabLabel shortens its text with "..." to the width it gets and
// then marks itself "ctabShortenedLabel" for the strip report; TabLabel is
// the label of a scrolling strip, never shortened. Both keep the width of
// their bold form so that a tab keeps its width when it becomes selected.
//
// ChevronAfterTabs draws the chevron right behind the last shown tab;
// CutFromLeft clips the top-right controls from the left while a hovered
// tab lies under them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/tabs/ctab_strip_report.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/layer.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

inline constexpr const char* kCtabShortenedLabelMarker = "ctabShortenedLabel";

// True unless "ctabfolder_tab_scroll" is false: strips scroll by default.
bool ctabTabScroll();
// Only for compressing strips: "ctabfolder_chevron_after_tabs" true.
bool ctabChevronAfterTabs();

// The one-line size of the text in the style (merged into the default).
tk::Size measureTabLabel(const std::u16string& text, const tk::TextStyle& style);
// The child in a box exactly `width` wide, its height free.
tk::WidgetPtr reserveTabLabelWidth(tk::WidgetPtr child, double width);
// The shortest label a tab keeps, counted in grapheme clusters; none for n 0
// or below.
std::optional<std::u16string> ctabMinimumLabel(const std::u16string& text, std::int64_t n);
// The text, or its longest prefix of whole clusters followed by "..." that
// fits the width; the first cluster alone when none does.
std::u16string ctabShortenText(const std::u16string& text, const std::function<double(const std::u16string&)>& measure,
                               double width);

// Answers the intrinsic queries of its child from three numbers, so that a
// row asks a tab for its smallest and natural width without laying out text.
class RenderLabelIntrinsics final : public tk::RenderProxyBox {
 public:
  RenderLabelIntrinsics(double minWidth, double maxWidth, double height);
  void setMinWidth(double value);
  void setMaxWidth(double value);
  void setHeight(double value);
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;

 private:
  double minWidth_, maxWidth_, height_;
};

class LabelIntrinsics final : public tk::SingleChildRenderObjectWidget {
 public:
  LabelIntrinsics(double minWidth, double maxWidth, double height, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), minWidth(minWidth), maxWidth(maxWidth), height(height) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;
  const double minWidth, maxWidth, height;
};

// `text` carries SWT's '&' mnemonic marks; `measuring` is the bold form.
tk::WidgetPtr shrinkableTabLabel(const std::u16string& text, const tk::TextStyle& drawing,
                                 const tk::TextStyle& measuring, std::int64_t minimumCharacters);
tk::WidgetPtr tabLabel(const std::u16string& text, const tk::TextStyle& drawing, const tk::TextStyle& measuring);

// Counts the layouts that moved a tab or changed its size.
class RenderCompressedTabRow final : public tk::RenderBox, public CountedTabRow {
 public:
  struct Handlers {
    std::function<void(bool overflowing)> onOverflow;  // after the frame, on a change
    std::function<void()> onTabRectsChanged;           // during layout
    std::shared_ptr<tk::ValueNotifier<double>> spareWidth;
  };
  RenderCompressedTabRow(std::int64_t selectedIndex, double overflowReserve, Handlers handlers);
  ~RenderCompressedTabRow() override;

  void setSelectedIndex(std::int64_t index);
  void setOverflowReserve(double reserve);
  void setHandlers(Handlers handlers);
  // Whether the tab at the index was shown by the last layout.
  bool shown(std::size_t index) const;
  std::vector<tk::RenderBox*> tabs() const;

  // ---- RenderBox
  void performLayout() override;
  void paint(tk::PaintingContext& context, tk::Offset offset) override;
  bool hitTestChildren(tk::HitTestResult& result, tk::Offset position) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;
  void setupParentData(tk::RenderObject& child) override;
  void dispose() override;

 private:
  void paintTabs(tk::PaintingContext& context, tk::Offset offset);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class CompressedTabRow final : public tk::MultiChildRenderObjectWidget {
 public:
  CompressedTabRow(std::vector<tk::WidgetPtr> children, std::int64_t selectedIndex, double overflowReserve,
                   RenderCompressedTabRow::Handlers handlers, tk::KeyPtr key = nullptr);
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

  const std::int64_t selectedIndex;
  const double overflowReserve;
  const RenderCompressedTabRow::Handlers handlers;
};

// Draws (and hit-tests) its child moved left by max(0, spare width − 3):
// an 18 px chevron pinned to the strip's right edge then sits 3 px behind
// the last shown tab.
class ChevronAfterTabs final : public tk::SingleChildRenderObjectWidget {
 public:
  ChevronAfterTabs(std::shared_ptr<tk::ValueNotifier<double>> spareWidth, tk::WidgetPtr child)
      : SingleChildRenderObjectWidget(std::move(child)), spareWidth(std::move(spareWidth)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;
  const std::shared_ptr<tk::ValueNotifier<double>> spareWidth;
};

// Clips the child's left `cut` pixels away (nothing for cut <= 0).
class CutFromLeft final : public tk::SingleChildRenderObjectWidget {
 public:
  CutFromLeft(double cut, tk::WidgetPtr child, tk::KeyPtr key = nullptr)
      : SingleChildRenderObjectWidget(std::move(child), std::move(key)), cut(cut) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;
  const double cut;
};

}  // namespace kestrel
