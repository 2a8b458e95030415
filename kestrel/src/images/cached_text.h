// Cached text: the render object that paints most label texts. Render
// objects whose text setup and style are equal share one laid-out painter
// (a per-engine table with reference counts); each keeps its last two
// painters, so that a style flipping between two looks (hover colours)
// lays nothing out again; a followed style animation repaints, or lays out
// only when the change needs it, without rebuilding; the text is clipped
// only when it really overflows.
//
//   make<ColorCachedText>(u"Save", style)          // a label
//   make<CachedIcon>(IconGlyph{0xe161}, 16.0, ink) // one icon-font glyph
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/images/icon_map.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/rendering/render_object.h"
#include "toolkit/text/paragraph.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

enum class TextOverflow { clip, fade, ellipsis, visible };

// What besides the style decides a laid-out text.
struct TextSetup {
  std::u16string text;
  tk::TextAlign align = tk::TextAlign::start;
  std::optional<std::string> locale;
  bool softWrap = true;
  TextOverflow overflow = TextOverflow::clip;
  std::optional<int> maxLines;
  double textScale = 1.0;
  bool operator==(const TextSetup&) const = default;
};

// A followed animation of text styles: its value is the style of the moment.
using StyleAnimation = std::shared_ptr<tk::ValueNotifier<tk::TextStyle>>;
using StyleResolve = std::function<tk::TextStyle(const tk::TextStyle&)>;

class RenderCachedText final : public tk::RenderBox {
 public:
  RenderCachedText(TextSetup setup, tk::TextStyle style);
  ~RenderCachedText() override;

  const TextSetup& setup() const { return setup_; }
  const tk::TextStyle& style() const { return style_; }
  void setSetup(TextSetup setup);
  void setStyle(tk::TextStyle style);
  void follow(StyleAnimation animation, StyleResolve resolve);
  void dispose() override;
  void paint(tk::PaintingContext& context, tk::Offset offset) override;
  std::size_t maxChildren() const override { return 0; }
  bool needsClip() const { return needsClip_; }
  // Behaves as the toolkit's plain text where the two differ: takes hits on
  // its box and clips only a text larger than the box (not a cut line).
  void setLikePlainText(bool like);

  // Painters shared between render objects of this engine (for tests and
  // statistics) and the ones this object holds.
  static std::size_t sharedPainters();
  std::size_t recentPainters() const { return recent_.size(); }

 protected:
  void performLayout() override;
  tk::Size computeDryLayout(const tk::BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  std::optional<double> computeDistanceToActualBaseline(tk::TextBaseline baseline) override;
  bool hitTestSelf(tk::Offset) override { return likePlainText_; }

 private:
  struct Shared;
  friend struct CachedTextState;
  Shared& painter();
  tk::TextPainter& laidOut(double minWidth, double maxWidth);
  void release(const std::shared_ptr<Shared>& shared);
  void forget();
  void styleStepped();

  TextSetup setup_;
  tk::TextStyle style_;
  StyleAnimation animation_;
  StyleResolve resolve_;
  tk::ListenerId listener_ = 0;
  std::vector<std::shared_ptr<Shared>> recent_;  // most recent last, at most two
  std::shared_ptr<Shared> current_;
  double minWidth_ = 0, maxWidth_ = tk::kInfinity;
  bool needsClip_ = false;
  bool likePlainText_ = false;
  std::size_t attachedAt_ = 0;  // in the engine's list of texts
};

// The toolkit's plain text of one span (the same layout, paint, hits and
// clip) through the shared painters: many equal texts lay out once.
class SharedPlainText final : public tk::LeafRenderObjectWidget {
 public:
  SharedPlainText(TextSetup setup, tk::TextStyle style) : setup_(std::move(setup)), style_(std::move(style)) {}
  std::unique_ptr<tk::RenderObject> createRenderObject(tk::BuildContext&) const override;
  void updateRenderObject(tk::BuildContext&, tk::RenderObject& renderObject) const override;

 private:
  TextSetup setup_;
  tk::TextStyle style_;
};

// What a ColorCachedText builds, for a builder that needs no element of
// its own around it.
tk::WidgetPtr cachedText(std::u16string text, tk::TextStyle style, TextSetup options = {},
                         StyleAnimation animation = nullptr);

// The label text: a cached text, or for a fading overflow the toolkit's
// plain text.
class ColorCachedText final : public tk::StatelessWidget {
 public:
  ColorCachedText(std::u16string text, tk::TextStyle style, TextSetup options = {}, StyleAnimation animation = nullptr,
                  tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)),
        text_(std::move(text)),
        style_(std::move(style)),
        options_(std::move(options)),
        animation_(std::move(animation)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  std::u16string text_;
  tk::TextStyle style_;
  TextSetup options_;
  StyleAnimation animation_;
};

// One glyph of an icon font, centred in a box of its size (14 unless given).
class CachedIcon final : public tk::StatelessWidget {
 public:
  CachedIcon(std::optional<IconGlyph> icon, std::optional<double> size = std::nullopt,
             std::optional<tk::Color> color = std::nullopt, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), icon_(icon), size_(size), color_(color) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  std::optional<IconGlyph> icon_;
  std::optional<double> size_;
  std::optional<tk::Color> color_;
};

}  // namespace kestrel
