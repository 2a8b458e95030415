// ImageUtils: the renderer's image service. A host image model (VImage)
// becomes an element that shows it, a decoded raster, a size or a key; the
// service picks the source that wins (SVG text, a replacement asset named
// after the file, an icon glyph of the name, the encoded bytes, a remote
// render), recolours monochrome images to read on the ground, and caches
// what it builds in bounded caches keyed by content.
//
//   tk::WidgetPtr shown = ImageUtils::buildVImage(image, {.size = 16});
//
// Remote renders: pictures that a GC drew on a host image, kept under the
// image's remote reference until the host releases it. GC drawing registers
// them; the host asks for their pixels ("Image/requestPixels") and releases
// them ("Image/releaseRemoteRef"). Renders of equal content share a raster.
// Each keeps the app-colour remap state it was drawn under: it shows
// converted into the state in force, and the host always reads back its own
// colours.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "kestrel/src/assets/bundled_assets.h"
#include "kestrel/src/images/bounded_cache.h"
#include "kestrel/src/images/image_decode.h"
#include "kestrel/src/models/image_record.h"
#include "kestrel/src/models/imagedata.h"
#include "kestrel/src/theme/core/theme_mode_override.h"
#include "toolkit/foundation/future.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/painting/image.h"
#include "toolkit/painting/picture.h"
#include "toolkit/rendering/box_constraints.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The named arguments of the image builders.
struct ImageRequest {
  std::optional<tk::Color> color;
  bool enabled = true;
  std::optional<double> size;
  std::optional<double> width;
  std::optional<double> height;
  bool renderAsIcon = true;
  std::optional<tk::BoxConstraints> constraints;
  double disabledOpacity = 0.5;
};

// A background that repeats an image from the top-left corner at scale 1.
struct TiledBackground {
  tk::Image image;
  void paint(tk::Canvas& canvas, const tk::Rect& rect) const;
};

enum class ImageByteFormat { rawRgba, rawStraightRgba, png };

class RemoteRender {
 public:
  RemoteRender(tk::Picture picture, int width, int height, int64_t contentId = 0, int depth = 0);
  ~RemoteRender();
  const tk::Picture& picture() const { return picture_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int depth() const { return depth_; }
  int64_t contentId() const { return contentId_; }
  bool rasterised() const { return raster_.has_value(); }
  // Whether the app-colour remap was on when the host drew it, and the
  // ground pick of that moment: its pixels hold the colours of that state.
  bool recordedRemapped() const { return recorded_.remapped; }
  const AppColorState& recordedState() const { return recorded_; }
  const std::optional<GroundPick>& groundPick() const { return groundPick_; }
  // The raster of the picture as drawn, made at most once; renders of the
  // same content id, size and recorded colour state share it.
  const tk::Image& rasteriseSync();
  // The raster in a colour state: remapped when inverted, host colours
  // otherwise; by default the state in force now. The other state is
  // converted once and kept until another is asked for.
  const tk::Image& rasterise(std::optional<bool> inverted = std::nullopt);
  // The raster with a band of ground colours moved into the shown theme;
  // the plain state's raster when it is no such band. Made again only when
  // the colour state changed.
  const tk::Image& rasteriseGround();
  // Drawn under another app-colour remap state than the one in force.
  bool stale() const;
  void dispose();

 private:
  friend class ImageUtils;
  struct Kept;
  tk::Picture picture_;
  int width_;
  int height_;
  int64_t contentId_;
  int depth_;
  AppColorState recorded_;
  std::optional<GroundPick> groundPick_;
  std::optional<tk::Image> raster_;
  std::shared_ptr<Kept> kept_;
  std::optional<tk::Image> converted_;
  bool convertedInverted_ = false;
  // Made under groundState_; empty when the pixels are no band.
  std::optional<tk::Image> ground_;
  std::optional<AppColorState> groundState_;
};

class ImageUtils {
 public:
  static constexpr tk::Micros kPixelWait = 20'000'000;
  static constexpr tk::Micros kRenderWait = 10'000'000;
  static constexpr std::size_t kKeptRasters = 64;

  ImageUtils();
  static ImageUtils& current();

  // ---- elements
  static tk::WidgetPtr buildVImage(const std::shared_ptr<const VImage>& image, const ImageRequest& request = {});
  static tk::Future<tk::WidgetPtr> buildVImageAsync(const std::shared_ptr<const VImage>& image,
                                                    const ImageRequest& request = {});
  // The glyph of an image name in the icon colours; null without one.
  static tk::WidgetPtr buildIconWidget(std::u16string_view name, const ImageRequest& request = {});
  // An SVG text drawn fitted into width x height, recoloured when a colour
  // is given.
  static tk::WidgetPtr tintedSvg(std::string_view svg, std::optional<tk::Color> color, std::optional<double> height,
                                 std::optional<double> width);
  static tk::WidgetPtr brokenImage(double size);

  // The background of a control's image; none without bytes.
  static std::shared_ptr<const TiledBackground> buildTiledBackgroundImage(const VImage* image);

  // ---- facts
  static std::optional<tk::Size> logicalSize(const VImage* image);
  static std::string stableImageKey(const VImage* image);

  // ---- rasters (each answer is a clone the caller owns)
  static tk::Future<std::optional<tk::Image>> decodeVImageToUIImage(const VImage& image);
  static std::optional<tk::Image> decodedNow(const SharedBytes& bytes);
  static tk::Future<std::optional<std::vector<uint8_t>>> toBytes(const tk::Image& raster, ImageByteFormat format);
  // The image as a ground pattern: a remote render drawn under a ground
  // pick, or shown under a ground remap, comes moved into the shown theme;
  // anything else as decoded for drawing.
  static tk::Future<std::optional<tk::Image>> decodeGroundImage(const VImage& image);
  // The opaque colour at the centre of a remote render's ground image; none
  // for a transparent centre or an image without a registered render.
  static tk::Future<std::optional<tk::Color>> groundColorOf(const VImage& image);

  // ---- replacements by name
  // Whether a replacement asset or an icon glyph shows the name (resolved
  // once per name; concurrent asks share one answer).
  static tk::Future<bool> resolveReplacedByName(const std::u16string& name);
  // The resolved answer, without waiting; none before it is known.
  static std::optional<bool> replacedByName(const std::optional<std::u16string>& name);

  // ---- remote renders
  void registerRemoteImage(int64_t ref, std::shared_ptr<RemoteRender> render);
  static void registerRemotePicture(int64_t ref, tk::Picture picture, int width, int height, int64_t contentId,
                                    int depth);
  static bool hasRemoteImage(int64_t ref);
  static std::shared_ptr<RemoteRender> remoteRender(int64_t ref);
  // The render of the reference, waiting up to the timeout for it.
  static tk::Future<std::shared_ptr<RemoteRender>> awaitRemoteRender(int64_t ref, tk::Micros timeout = kRenderWait);
  // The PNG bytes of the render, waiting up to 20 s for it to be registered;
  // none (with a log line) when it never is.
  static tk::Future<std::optional<std::vector<uint8_t>>> encodeRemoteImagePng(int64_t ref);
  // Removes the render now and lets it go in a later turn.
  static void releaseRemoteImage(int64_t ref);

 private:
  friend class RemoteRender;
  struct Waiter {
    tk::Completer<std::shared_ptr<RemoteRender>> completer;
    tk::TimerHandle timer;
  };
  using RasterKey = std::tuple<int64_t, int, int, bool>;
  struct KeptRasters {
    std::list<std::pair<RasterKey, std::shared_ptr<RemoteRender::Kept>>> order;  // most recent first
    std::map<RasterKey, decltype(order)::iterator> index;
  };

  tk::WidgetPtr bytesElement(const SharedBytes& bytes, const ImageRequest& request);
  tk::WidgetPtr replacementElement(const ReplacementAsset& replacement, const ImageRequest& request,
                                   const std::string& name, bool ownColors);
  tk::WidgetPtr remoteElement(const std::shared_ptr<RemoteRender>& render, const ImageRequest& request);
  tk::Future<std::optional<ReplacementAsset>> replacementFor(const std::u16string& name);
  std::shared_ptr<const SvgDocument> svgDocument(std::string_view svg);
  // Decoded once per content; throws FormatError for bytes that do not decode.
  tk::Image decoded(const SharedBytes& bytes);
  static tk::Future<tk::WidgetPtr> buildAsync(std::shared_ptr<const VImage> image, ImageRequest request);

  BoundedCache<ContentKey, tk::WidgetPtr, ContentKeyHash> elements_;
  BoundedCache<std::string, tk::WidgetPtr> icons_;
  BoundedCache<ContentKey, tk::Image, ContentKeyHash> rasters_;
  BoundedCache<ContentKey, std::shared_ptr<const SvgDocument>, ContentKeyHash> svgs_;
  BoundedCache<std::string, tk::Future<std::optional<ReplacementAsset>>> replacements_;
  BoundedCache<ContentKey, tk::Future<tk::WidgetPtr>, ContentKeyHash> builds_;
  BoundedCache<std::string, std::shared_ptr<const TiledBackground>> backgrounds_;
  BoundedCache<std::string, tk::Future<bool>> replacedByName_;
  std::unordered_map<int64_t, std::shared_ptr<RemoteRender>> renders_;
  std::unordered_multimap<int64_t, std::shared_ptr<Waiter>> waiters_;
  KeptRasters kept_;
};

// A state's ask for an image: the image service's build for the latest ask.
// A build still pending rebuilds the state when it completes, unless the
// state asked again since.
class ImageAsk {
 public:
  void ask(tk::State& state, const std::shared_ptr<const VImage>& image, const ImageRequest& request);
  const tk::Future<tk::WidgetPtr>& pending() const { return pending_; }

 private:
  std::uint64_t asked_ = 0;
  tk::Future<tk::WidgetPtr> pending_;
};

// The bytes of an image model's data, shared with the model.
SharedBytes imageBytes(const VImage& image);

}  // namespace kestrel
