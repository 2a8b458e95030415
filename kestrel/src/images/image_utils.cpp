/*
 * Turns a VImage into a widget, a raster, PNG bytes or a colour, and keeps the results in
 * size-limited caches that belong to the current engine context. A build tries SVG text first,
 * then a replacement asset or font glyph for the file name, then the encoded bytes, then a picture
 * registered under a remote ref. Such a picture becomes pixels on first use and is recoloured when
 * the colour mode differs from the one it was recorded in. Cache keys have to spell out the
 * request values and colour settings that shape the result, because a hit is returned without
 * another look at them. Answers that are not there yet travel as futures, and FutureElement or
 * ImageAsk redraws when they arrive.
 */
#include "kestrel/src/images/image_utils.h"

#include <cmath>
#include <string>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/diagnostics/wire_stats.h"
#include "kestrel/src/images/cached_text.h"
#include "kestrel/src/images/glyph_tone.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/image_widgets.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/widgets/basic.h"

namespace kestrel {

namespace {

constexpr char32_t kBrokenImage = 0xe3ad;  // Material "broken_image"
constexpr double kIconSize = 12;
constexpr double kFontAwesomeSize = 10;
constexpr double kFontAwesomePadding = 4;
constexpr double kMinIcon = 20;
constexpr double kDefaultImageBound = 64;

// Part of the cache keys, so an absent value needs a text of its own: 12 gives "12.000000" and no
// value gives "default", which keeps an explicit 12 apart from a size left to the defaults.
std::string num(std::optional<double> v) {
  if (!v) return "default";
  std::string s = std::to_string(*v);
  return s;
}

// Like num, it keeps "no colour given" distinct from a given one, since the two take different
// paths through tinting and opacity.
std::string colorText(std::optional<tk::Color> c) { return c ? std::to_string(*c) : "default"; }

std::string constraintsText(const std::optional<tk::BoxConstraints>& c) {
  if (!c) return "default";
  return num(c->minWidth) + "," + num(c->maxWidth) + "," + num(c->minHeight) + "," + num(c->maxHeight);
}

// An unset flag counts as false here and in iconsEnabled, so without configuration icons take the
// tint and the glyph font is in use.
bool keepColors() { return getConfigFlags()->preserve_icon_colors.value_or(false); }
bool iconsEnabled() { return !getConfigFlags()->disable_tessel_icons.value_or(false); }

// The one size of a square icon: size wins over width, width over height. A request with width 16
// and height 24 gives 16; none of the three gives nullopt, and the caller picks the default.
std::optional<double> firstSize(const ImageRequest& r) {
  if (r.size) return r.size;
  if (r.width) return r.width;
  return r.height;
}

bool sizeGiven(const ImageRequest& r) { return r.size || r.width || r.height; }

// Enabled, the wrapper would draw at full opacity: the child alone looks the
// same without the cost of a layer.
tk::WidgetPtr opacityWrap(tk::WidgetPtr child, const ImageRequest& r) {
  if (r.enabled) return child;
  return tk::make<tk::Opacity>(r.disabledOpacity, std::move(child));
}

// A raster box given both sides is already a fixed box of them.
tk::WidgetPtr fixedBox(double v, tk::WidgetPtr child) { return tk::make<tk::SizedBox>(v, v, std::move(child)); }

// An icon's constraints: the caller's, else at least 20 x 20 when the
// caller gave no size at all.
tk::WidgetPtr iconConstraints(tk::WidgetPtr child, const ImageRequest& r) {
  if (r.constraints) return tk::make<tk::ConstrainedBox>(*r.constraints, std::move(child));
  if (sizeGiven(r)) return child;
  return tk::make<tk::ConstrainedBox>(tk::BoxConstraints{kMinIcon, tk::kInfinity, kMinIcon, tk::kInfinity},
                                      std::move(child));
}

// Bounds a picture from above only, its minimum being zero. A missing side falls back to 64, so
// width 100 without a height allows at most 100 x 64. Constraints from the caller replace these
// bounds entirely, width and height included.
tk::WidgetPtr imageConstraints(tk::WidgetPtr child, const ImageRequest& r) {
  const tk::BoxConstraints c = r.constraints.value_or(
      tk::BoxConstraints{0, r.width.value_or(kDefaultImageBound), 0, r.height.value_or(kDefaultImageBound)});
  return tk::make<tk::ConstrainedBox>(c, std::move(child));
}

tk::WidgetPtr glyphElement(const IconGlyph& glyph, double size, tk::Color color) {
  return tk::make<CachedIcon>(glyph, size, color);
}

// The raster recoloured once, so that painting it is a plain image draw.
tk::Image tintedCopy(const tk::Image& image, tk::Color color) {
  // The filter writes straight into the pixel memory, so it works on a clone; the source raster
  // may sit in a cache and be shown elsewhere in its own colours.
  tk::Image copy = image.clone();
  const tk::Surface& surface = copy.surface();
  surface.flush();
  tk::ColorFilter::tint(color).applyPremultiplied(surface.data(), surface.width(), surface.height(), surface.stride());
  // Pairs with the flush above: the bytes changed behind the surface's back, and it has to be told
  // before the copy is drawn.
  surface.markDirty();
  return copy;
}

std::string optionalText(const std::optional<std::u16string>& text) {
  return text && !text->empty() ? tk::utf16ToUtf8(*text) : std::string();
}

bool present(const std::optional<std::u16string>& text) { return text && !text->empty(); }

// Shows the initial child until the future delivers a non-null element.
class FutureElement final : public tk::StatefulWidget {
 public:
  FutureElement(tk::Future<tk::WidgetPtr> future, tk::WidgetPtr initial)
      : future_(std::move(future)), initial_(std::move(initial)) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::Future<tk::WidgetPtr>& future() const { return future_; }
  const tk::WidgetPtr& initial() const { return initial_; }

 private:
  tk::Future<tk::WidgetPtr> future_;
  tk::WidgetPtr initial_;
};

// Holds the delivered element across rebuilds. While resolved_ is null, because the future is
// pending, failed or delivered null, build shows the initial child, or an empty box if there is
// none.
class FutureElementState final : public tk::StateOf<FutureElement> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    if (static_cast<const FutureElement&>(old).future().isComplete() != widget().future().isComplete() ||
        &old != &widgetBase())
      listen();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    if (resolved_) return resolved_;
    return widget().initial() ? widget().initial() : tk::SizedBox::shrink();
  }

 private:
  void listen() {
    // Cleared first, so that an element from the previous widget does not outlive it when the new
    // future is still pending or has failed.
    resolved_ = nullptr;
    const tk::Future<tk::WidgetPtr> future = widget().future();
    // A future that is already complete is taken at once, without setState, so its element is
    // there for the build that follows.
    if (take(future)) return;
    // The callback may run long after this state has left the tree. The weak pointer avoids
    // keeping the state alive for it, and the mounted check stops a setState on a state that is no
    // longer shown.
    std::weak_ptr<tk::State> weak = weak_from_this();
    future.onComplete([weak, future] {
      const auto self = std::static_pointer_cast<FutureElementState>(weak.lock());
      if (!self || !self->mounted()) return;
      self->setState([&] { self->take(future); });
    });
  }
  // Returns whether the future was complete, not whether it brought an element: a failed one also
  // returns true and leaves resolved_ null, so the initial child stays.
  bool take(const tk::Future<tk::WidgetPtr>& future) {
    if (!future.isComplete()) return false;
    if (!future.hasError()) resolved_ = future.get();
    return true;
  }
  tk::WidgetPtr resolved_;
};

std::unique_ptr<tk::State> FutureElement::createState() const { return std::make_unique<FutureElementState>(); }

}  // namespace

// Returns a pointer to the bytes that shares ownership of the whole imageData object, so nothing
// is copied and the bytes live as long as the result does. Null means no data; an empty byte array
// still gives a non-null pointer, which callers must test for themselves where it matters.
SharedBytes imageBytes(const VImage& image) {
  if (!image.imageData || !image.imageData->data) return nullptr;
  return SharedBytes(image.imageData, &*image.imageData->data);
}

// ------------------------------------------------------------------ remote renders

struct RemoteRender::Kept {
  tk::Image image;
};

namespace {

// Premultiplied RGBA bytes, row by row, as the pixel moves read them.
std::vector<uint8_t> premultipliedRgba(const tk::Image& raster) {
  const tk::Surface& surface = raster.surface();
  surface.flush();
  const int w = raster.width(), h = raster.height(), stride = surface.stride();
  std::vector<uint8_t> out(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    // Rows are found by stride, which may be larger than width * 4; the output has no such
    // padding.
    const auto* row = reinterpret_cast<const uint32_t*>(surface.data() + static_cast<std::ptrdiff_t>(y) * stride);
    uint8_t* o = out.data() + static_cast<std::size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, o += 4) {
      const uint32_t p = row[x];
      // A pixel is one 32-bit word with alpha in the top byte, then red, green, blue. Shifting
      // gives the same result on either byte order: 0xFF102030 becomes the bytes 10 20 30 FF.
      o[0] = static_cast<uint8_t>(p >> 16), o[1] = static_cast<uint8_t>(p >> 8), o[2] = static_cast<uint8_t>(p);
      o[3] = static_cast<uint8_t>(p >> 24);
    }
  }
  return out;
}

// The reverse of premultipliedRgba: 10 20 30 FF is packed to 0xFF102030. The vector must hold at
// least w * h * 4 bytes, which holds when it came from premultipliedRgba with the same size.
tk::Image fromPremultipliedRgba(int w, int h, const std::vector<uint8_t>& rgba) {
  const tk::Surface surface = tk::Surface::make(w, h);
  surface.flush();
  const int stride = surface.stride();
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(surface.data() + static_cast<std::ptrdiff_t>(y) * stride);
    const uint8_t* p = rgba.data() + static_cast<std::size_t>(y) * w * 4;
    for (int x = 0; x < w; ++x, p += 4)
      row[x] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[2]};
  }
  surface.markDirty();
  return tk::Image::wrap(surface);
}

// Released after this frame's painting: drawing in progress may still hold it.
void releaseLater(std::optional<tk::Image>& raster) {
  // Without a loop to post to, the raster is released right here by the reset.
  if (!raster) return;
  if (tk::Loop* loop = tk::Loop::currentOrNull()) loop->post([old = std::move(*raster)] { (void)old; });
  // Moving the image out leaves the optional engaged with a moved-from value; the reset is what
  // makes later checks see it as empty.
  raster.reset();
}

}  // namespace

// Sides below 1 are raised to 1, so the raster is never empty. The colour state is captured here,
// at construction, and later conversions are measured against it; a render built after a mode
// change would otherwise be taken for one of the old mode.
RemoteRender::RemoteRender(tk::Picture picture, int width, int height, int64_t contentId, int depth)
    : picture_(std::move(picture)),
      width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      contentId_(contentId),
      depth_(depth),
      recorded_(appColorState()),
      groundPick_(appGroundPick()) {}

RemoteRender::~RemoteRender() = default;

// Draws the picture in the colours it was recorded in, at most once until dispose. Renders with
// the same content id, size and recorded mode share one raster through the store, so a picture
// registered again under a new ref need not be drawn again.
const tk::Image& RemoteRender::rasteriseSync() {
  if (raster_) return *raster_;
  // Zero stands for content without an identity. Such a raster stays with this render and out of
  // the shared store, where unrelated pictures would otherwise meet under the same key.
  if (contentId_ == 0) {
    raster_ = picture_.toImage(width_, height_);
    WireStats::renderRasterised();
    return *raster_;
  }
  auto& kept = ImageUtils::current().kept_;
  // The recorded mode is part of the key because the same content recorded in the other mode has
  // other pixels.
  const ImageUtils::RasterKey key{contentId_, width_, height_, recorded_.remapped};
  std::shared_ptr<Kept> entry;
  if (const auto it = kept.index.find(key); it != kept.index.end()) {
    entry = it->second->second;
    // A hit is taken out and put back at the front below, so the list runs from the most to the
    // least recently used. The index stores list iterators, hence the two are always changed
    // together.
    kept.order.erase(it->second);
    kept.index.erase(it);
    WireStats::renderReused();
  } else {
    entry = std::make_shared<Kept>(Kept{picture_.toImage(width_, height_)});
    WireStats::renderRasterised();
  }
  kept.order.emplace_front(key, entry);
  kept.index[key] = kept.order.begin();
  // An evicted raster lives on while a render still holds it.
  while (kept.order.size() > ImageUtils::kKeptRasters) {
    // The index entry goes first, since its key is read from the list node that pop_back destroys.
    kept.index.erase(kept.order.back().first);
    kept.order.pop_back();
    countCacheEviction("remoteRasters");
  }
  kept_ = entry;
  raster_ = entry->image;
  return *raster_;
}

// Gives the raster in the wanted mode, by default the current one. If that is the recorded mode
// the plain raster is returned; otherwise the pixels are converted once and kept in converted_.
// The reference points into this render, so callers that hold on to the picture clone it.
const tk::Image& RemoteRender::rasterise(std::optional<bool> inverted) {
  const bool wanted = inverted.value_or(appColorState().remapped);
  const tk::Image& plain = rasteriseSync();
  if (wanted == recorded_.remapped) return plain;
  if (converted_ && convertedInverted_ == wanted) return *converted_;
  releaseLater(converted_);
  convertedInverted_ = wanted;
  std::vector<uint8_t> pixels = premultipliedRgba(plain);
  // A false result from the conversion means the plain pixels will serve; a clone of them is
  // stored so that the next call still finds an answer in converted_.
  converted_ =
      convertAppPixels(pixels, recorded_, wanted) ? fromPremultipliedRgba(width_, height_, pixels) : plain.clone();
  return *converted_;
}

// Gives the raster with its ground colours moved for the current colour state, recomputed when
// that state changes. If there was nothing to move, it returns the ordinary raster for the current
// mode.
const tk::Image& RemoteRender::rasteriseGround() {
  const AppColorState now = appColorState();
  if (groundState_ != now) {
    releaseLater(ground_);
    // Recorded before the outcome is known, so "nothing to move" is remembered as well: ground_
    // stays empty and the pixels are not scanned again until the state changes.
    groundState_ = now;
    // Starts from the uninverted pixels whatever the current mode is.
    const tk::Image& plain = rasterise(false);
    std::vector<uint8_t> pixels = premultipliedRgba(plain);
    if (moveGroundPixels(pixels, static_cast<std::size_t>(plain.width()), groundPick_))
      ground_ = fromPremultipliedRgba(plain.width(), plain.height(), pixels);
  }
  return ground_ ? *ground_ : rasterise();
}

// Compares the mode alone; other changes in the colour state do not make a render stale.
bool RemoteRender::stale() const { return recorded_.remapped != appColorState().remapped; }

// Frees the pixels but leaves the picture, so a later rasterise call draws it afresh.
void RemoteRender::dispose() {
  // Released after this frame's painting: drawing in progress may still
  // hold the surface.
  if (raster_ || kept_) {
    if (tk::Loop* loop = tk::Loop::currentOrNull())
      loop->post([raster = std::move(raster_), kept = std::move(kept_)] { (void)raster, (void)kept; });
  }
  // Needed even after the move above, because a moved-from optional still counts as holding a
  // value and rasteriseSync would return it.
  raster_.reset();
  kept_.reset();
  releaseLater(converted_);
  releaseLater(ground_);
  // With ground_ gone the remembered state must go too, or rasteriseGround would take the empty
  // ground_ for "nothing to move".
  groundState_.reset();
}

// The two numbers limit entries and total cost. Where put charges a flat cost, the second is the
// product: icons cost 512 each, so 1024 of them reach 1024 * 512. Caches of pixels charge the real
// size, so a few large images can fill them long before the entry limit.
ImageUtils::ImageUtils()
    : elements_("images", 512, 64u << 20),
      icons_("icons", 1024, 1024 * 512),
      rasters_("decodedImages", 256, 128u << 20),
      svgs_("svgDocuments", 255, 32u << 20),
      replacements_("replacements", 512, 512 * 256),
      builds_("imageBuilds", 512, 32u << 20),
      backgrounds_("backgrounds", 128, 64u << 20),
      replacedByName_("replacedByName", 1024, 1024 * 256) {}

// The static methods reach their caches through here, so each engine context works on its own
// instance. Code that resumes later calls it again instead of keeping the reference.
ImageUtils& ImageUtils::current() { return tk::EngineContext::current().get<ImageUtils>(); }

// Stores the render under its ref, disposes the one it replaces and answers whoever is waiting for
// that ref.
void ImageUtils::registerRemoteImage(int64_t ref, std::shared_ptr<RemoteRender> render) {
  std::shared_ptr<RemoteRender> replaced = std::exchange(renders_[ref], render);
  // Registering the same render again must not dispose it, hence the comparison.
  if (replaced && replaced != render) replaced->dispose();
  const auto [first, last] = waiters_.equal_range(ref);
  // The waiters are copied out and erased before any is completed, so code that runs on completion
  // may wait or register again without disturbing this iteration.
  std::vector<std::shared_ptr<Waiter>> woken;
  for (auto it = first; it != last; ++it) woken.push_back(it->second);
  waiters_.erase(first, last);
  for (const auto& waiter : woken) {
    waiter->timer->cancel();
    if (!waiter->completer.isCompleted()) waiter->completer.complete(render);
  }
}

void ImageUtils::registerRemotePicture(int64_t ref, tk::Picture picture, int width, int height, int64_t contentId,
                                       int depth) {
  current().registerRemoteImage(ref,
                                std::make_shared<RemoteRender>(std::move(picture), width, height, contentId, depth));
}

bool ImageUtils::hasRemoteImage(int64_t ref) { return current().renders_.count(ref) != 0; }

std::shared_ptr<RemoteRender> ImageUtils::remoteRender(int64_t ref) {
  const auto& renders = current().renders_;
  const auto it = renders.find(ref);
  return it == renders.end() ? nullptr : it->second;
}

// Answers at once if the render is registered. Otherwise a waiter is queued and completed by
// registerRemoteImage or by the timer, whichever comes first; after a timeout the answer is
// normally null, so callers must test it.
tk::Future<std::shared_ptr<RemoteRender>> ImageUtils::awaitRemoteRender(int64_t ref, tk::Micros timeout) {
  ImageUtils& self = current();
  if (auto found = remoteRender(ref)) return tk::Future<std::shared_ptr<RemoteRender>>::value(found);
  auto waiter = std::make_shared<Waiter>();
  // The waiter owns the timer and the timer owns this callback; a strong pointer in the callback
  // would form a cycle that keeps all of them alive.
  std::weak_ptr<Waiter> weak = waiter;
  waiter->timer = tk::Loop::current().startTimer(timeout, [&self, ref, weak] {
    const auto waiter = weak.lock();
    if (!waiter) return;
    const auto [first, last] = self.waiters_.equal_range(ref);
    for (auto it = first; it != last; ++it) {
      // Several waiters can queue under one ref with different timeouts, so this one looks for its
      // own entry instead of erasing the whole range.
      if (it->second == waiter) {
        self.waiters_.erase(it);
        break;
      }
    }
    if (!waiter->completer.isCompleted()) waiter->completer.complete(remoteRender(ref));
  });
  self.waiters_.emplace(ref, waiter);
  return waiter->completer.future();
}

// Waits up to kPixelWait for the render, so a request that arrives ahead of its picture can still
// succeed. Gives nullopt if none has come by then.
tk::Future<std::optional<std::vector<uint8_t>>> ImageUtils::encodeRemoteImagePng(int64_t ref) {
  const std::shared_ptr<RemoteRender> render = co_await awaitRemoteRender(ref, kPixelWait);
  if (!render) {
    tk::logLine("[Image] no render registered for remoteRef " + std::to_string(ref));
    co_return std::nullopt;
  }
  co_return encodePngBytes(render->rasterise(false));  // the host's own colours
}

void ImageUtils::releaseRemoteImage(int64_t ref) {
  ImageUtils& self = current();
  const auto it = self.renders_.find(ref);
  if (it == self.renders_.end()) return;
  // Kept alive until a later turn: a paint in progress may still use it.
  tk::Loop::current().post([render = std::move(it->second)] { render->dispose(); });
  // The ref is free as soon as this returns: hasRemoteImage says false and a new render can be
  // registered, while the old one lives on in the posted task.
  self.renders_.erase(it);
}

// ------------------------------------------------------------------ facts

std::optional<tk::Size> ImageUtils::logicalSize(const VImage* image) {
  if (!image) return std::nullopt;
  // Takes the first value of at least 1, separately for each side. With logicalWidth 0, width 32
  // and data width 64 the result is 32. If either side finds nothing, there is no size at all.
  auto pick = [](std::optional<int64_t> a, std::optional<int64_t> b, std::optional<int64_t> c) {
    for (const auto& v : {a, b, c})
      if (v && *v >= 1) return v;
    return std::optional<int64_t>();
  };
  const VImageData* data = image->imageData.get();
  const auto w = pick(image->logicalWidth, image->width, data ? data->width : std::nullopt);
  const auto h = pick(image->logicalHeight, image->height, data ? data->height : std::nullopt);
  if (!w || !h) return std::nullopt;
  return tk::Size{static_cast<double>(*w), static_cast<double>(*h)};
}

// Names what an image shows, for use in cache keys. Sources are tried in the order SVG text,
// non-empty bytes, file name, remote ref.
std::string ImageUtils::stableImageKey(const VImage* image) {
  if (!image) return "no-image";
  // The content comes first: new bytes under an old file name are a new
  // image, the same bytes under a new name the same one.
  if (present(image->svgContent)) {
    const std::string svg = tk::utf16ToUtf8(*image->svgContent);
    return "svg-" + std::to_string(svg.size()) + "-" +
           std::to_string(contentHash64(std::span(reinterpret_cast<const uint8_t*>(svg.data()), svg.size())));
  }
  if (const SharedBytes bytes = imageBytes(*image); bytes && !bytes->empty())
    return GlyphTone::contentKey(*bytes) + "-" + std::to_string(contentHash64(*bytes));
  if (present(image->filename)) return tk::utf16ToUtf8(*image->filename);
  // A remote ref draws differently in the two colour modes, so the mode is in the key: ref 7 gives
  // "remote-7-app" or "remote-7-inverted".
  if (image->remoteRef)
    return "remote-" + std::to_string(*image->remoteRef) + (appColorState().remapped ? "-inverted" : "-app");
  return "no-image";
}

// ------------------------------------------------------------------ rasters

tk::Image ImageUtils::decoded(const SharedBytes& bytes) {
  const ContentKey key("raster", bytes);
  if (const tk::Image* hit = rasters_.find(key)) return *hit;
  tk::Image image = decodeImage(*bytes);
  return rasters_.put(key, image, static_cast<std::size_t>(image.width()) * image.height() * 4 + bytes->size());
}

// Looks in the cache but never decodes, for callers that cannot afford the work now. The "raster"
// label must match the one in decoded, or nothing would be found.
std::optional<tk::Image> ImageUtils::decodedNow(const SharedBytes& bytes) {
  if (!bytes) return std::nullopt;
  if (const tk::Image* hit = current().rasters_.find(ContentKey("raster", bytes))) return hit->clone();
  return std::nullopt;
}

// Prefers a registered remote render, in the current mode's colours, and otherwise decodes the
// bytes. Missing bytes and a failed decode both end in nullopt, not in a failed future.
tk::Future<std::optional<tk::Image>> ImageUtils::decodeVImageToUIImage(const VImage& image) {
  using Result = std::optional<tk::Image>;
  if (image.remoteRef) {
    if (auto render = remoteRender(*image.remoteRef)) return tk::Future<Result>::value(render->rasterise().clone());
    tk::logLine("No cached render for remoteRef " + std::to_string(*image.remoteRef) + "; falling back to decode");
  }
  const SharedBytes bytes = imageBytes(image);
  if (!bytes) return tk::Future<Result>::value(std::nullopt);
  try {
    return tk::Future<Result>::value(current().decoded(bytes).clone());
  } catch (const std::exception& error) {
    tk::logLine(std::string("Error decoding VImage to ui.Image: ") + error.what());
    return tk::Future<Result>::value(std::nullopt);
  }
}

// Parsed documents are shared by the elements that draw them. The cost is an estimate of four
// times the text length, since the parsed size is not measured.
std::shared_ptr<const SvgDocument> ImageUtils::svgDocument(std::string_view svg) {
  const ContentKey key = ContentKey::ofText("svg", svg);
  if (const auto* hit = svgs_.find(key)) return *hit;
  auto doc = std::make_shared<const SvgDocument>(SvgDocument::parse(svg));
  return svgs_.put(key, doc, svg.size() * 4);
}

tk::Future<std::optional<std::vector<uint8_t>>> ImageUtils::toBytes(const tk::Image& raster, ImageByteFormat format) {
  using Result = std::optional<std::vector<uint8_t>>;
  if (!raster) return tk::Future<Result>::value(std::nullopt);
  switch (format) {
    case ImageByteFormat::png: return tk::Future<Result>::value(encodePngBytes(raster));
    case ImageByteFormat::rawStraightRgba: return tk::Future<Result>::value(raster.toRgba());
    // Keeps the premultiplied values, in the order red, green, blue, alpha, whereas
    // rawStraightRgba asks for unmultiplied ones. A half-transparent pixel therefore differs
    // between the two formats.
    case ImageByteFormat::rawRgba: {
      std::vector<uint8_t> out(static_cast<std::size_t>(raster.width()) * raster.height() * 4);
      for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x) {
          const uint32_t p = raster.surface().pixel(x, y);
          uint8_t* o = out.data() + (static_cast<std::size_t>(y) * raster.width() + x) * 4;
          o[0] = static_cast<uint8_t>(p >> 16), o[1] = static_cast<uint8_t>(p >> 8), o[2] = static_cast<uint8_t>(p);
          o[3] = static_cast<uint8_t>(p >> 24);
        }
      return tk::Future<Result>::value(std::move(out));
    }
  }
  return tk::Future<Result>::value(std::nullopt);
}

// Uses the ground-adjusted raster if the render exists and either the colour state or the render
// itself names a ground; in other cases the plain path gives the answer.
tk::Future<std::optional<tk::Image>> ImageUtils::decodeGroundImage(const VImage& image) {
  using Result = std::optional<tk::Image>;
  const std::shared_ptr<RemoteRender> render = image.remoteRef ? remoteRender(*image.remoteRef) : nullptr;
  if (!render || (!appColorState().groundFrom && !render->groundPick())) return decodeVImageToUIImage(image);
  return tk::Future<Result>::value(render->rasteriseGround().clone());
}

// Samples the middle pixel of the ground image, (4, 2) in one of 9 x 5. A fully transparent pixel
// gives no colour; any other is returned opaque.
tk::Future<std::optional<tk::Color>> ImageUtils::groundColorOf(const VImage& image) {
  using Result = std::optional<tk::Color>;
  if (!image.remoteRef || !hasRemoteImage(*image.remoteRef)) return tk::Future<Result>::value(std::nullopt);
  // The future is a parameter, not a capture: parameters are copied into the coroutine's frame,
  // while the lambda object and its captures are gone by the time the coroutine resumes.
  return [](tk::Future<std::optional<tk::Image>> ground) -> tk::Future<Result> {
    const std::optional<tk::Image> raster = co_await ground;
    if (!raster || !*raster) co_return std::nullopt;
    const tk::Color c = raster->pixelColor(raster->width() / 2, raster->height() / 2);
    if (tk::colorAlpha(c) == 0) co_return std::nullopt;
    co_return tk::colorWithAlpha(c, 0xff);
  }(decodeGroundImage(image));
}

// Tells whether the name leads to a replacement asset or a font glyph. The future itself is
// cached, so callers that ask while the lookup runs share it. A failed load counts as no asset,
// and the glyph still gets its chance.
tk::Future<bool> ImageUtils::resolveReplacedByName(const std::u16string& name) {
  ImageUtils& self = current();
  const std::string key = tk::utf16ToUtf8(name);
  if (const auto* hit = self.replacedByName_.find(key)) return *hit;
  tk::Future<bool> answer = [](std::u16string name) -> tk::Future<bool> {
    std::optional<ReplacementAsset> asset;
    try {
      asset = co_await current().replacementFor(name);
    } catch (const std::exception&) {
      asset.reset();
    }
    co_return asset.has_value() || buildIconWidget(name) != nullptr;
  }(name);
  return self.replacedByName_.put(key, answer, 256);
}

// The answer available right now, without starting a lookup. Nullopt means not known, which
// differs from false; resolveReplacedByName has to have been called, and to have completed, for a
// value to appear.
std::optional<bool> ImageUtils::replacedByName(const std::optional<std::u16string>& name) {
  if (!name || name->empty()) return std::nullopt;
  const auto* hit = current().replacedByName_.find(tk::utf16ToUtf8(*name));
  if (!hit || !hit->isComplete() || hit->hasError()) return std::nullopt;
  return hit->get();
}

// ------------------------------------------------------------------ elements

void TiledBackground::paint(tk::Canvas& canvas, const tk::Rect& rect) const {
  if (!image) return;
  tk::Paint paint;
  paint.isAntiAlias = false;
  paint.filterQuality = tk::FilterQuality::medium;
  // The translation pins the first tile to the corner of the rectangle, so the pattern moves with
  // the box instead of staying fixed to the canvas.
  paint.shader = tk::Shader::image({image, tk::TileMode::repeated, tk::TileMode::repeated,
                                    tk::Matrix::translation(rect.left, rect.top), tk::FilterQuality::medium});
  canvas.drawRect(rect, paint);
}

// Only a successful decode is cached; after a failure the caller gets null and a later call
// decodes again.
std::shared_ptr<const TiledBackground> ImageUtils::buildTiledBackgroundImage(const VImage* image) {
  if (!image) return nullptr;
  const SharedBytes bytes = imageBytes(*image);
  if (!bytes) return nullptr;
  ImageUtils& self = current();
  // The stable key names the content, so new bytes make a new background.
  const std::string key = "tiled-" + stableImageKey(image);
  if (const auto* hit = self.backgrounds_.find(key)) return *hit;
  try {
    auto background = std::make_shared<const TiledBackground>(TiledBackground{self.decoded(bytes)});
    const std::size_t cost = static_cast<std::size_t>(background->image.width()) * background->image.height() * 4;
    return self.backgrounds_.put(key, background, cost);
  } catch (const std::exception& error) {
    tk::logLine(std::string("Error decoding image bytes: ") + error.what());
    return nullptr;
  }
}

tk::WidgetPtr ImageUtils::brokenImage(double size) {
  return glyphElement(IconGlyph{kBrokenImage, IconFont::material}, size, AppColors::getColor(true));
}

// Gives null if glyph icons are switched off or the name has none, which lets callers go on to the
// next source. Only r.size is read here, so callers that accept width or height as the size fold
// them in with firstSize first.
tk::WidgetPtr ImageUtils::buildIconWidget(std::u16string_view name, const ImageRequest& r) {
  if (!iconsEnabled()) return nullptr;
  ImageUtils& self = current();
  const bool keep = keepColors();
  // The normalised name lets spellings of one icon share an entry. The mode's colour is included
  // because it is used when the request names none, and a change of mode must not bring back the
  // old element.
  const std::string key = normalizeIconKey(name) + "|" + num(r.size) + "|" + colorText(r.color) + "|" +
                          std::to_string(r.enabled) + "|" + std::to_string(keep) + "|" +
                          std::to_string(r.disabledOpacity) + "|" + std::to_string(iconGround()) + "|" +
                          std::to_string(AppColors::getColor(r.enabled));
  if (const auto* hit = self.icons_.find(key)) return *hit;
  const auto glyph = getIconByName(name);
  if (!glyph) return nullptr;
  const double size = r.size.value_or(glyph->fontAwesome() ? kFontAwesomeSize : kIconSize);
  // No ambient icon colour is published in this toolkit, so a kept colour
  // is always the one of the caller or of the mode.
  const tk::Color color = r.color.value_or(AppColors::getColor(r.enabled));
  tk::WidgetPtr element = glyphElement(*glyph, size, color);
  if (glyph->fontAwesome()) element = tk::make<tk::Padding>(tk::EdgeInsets::symmetric(kFontAwesomePadding, 0), element);
  // A colour chosen by the caller is shown as given, even on a disabled icon; fading applies when
  // the colour came from the mode.
  if (!r.color) element = opacityWrap(element, r);
  return self.icons_.put(key, element, 512);
}

// Tries to recolour the document's text first and falls back to a colour filter over the drawn
// result if that gives nothing. Note the order height, width, which is the reverse of SvgBox's. On
// an exception a broken-image glyph of the width, else the height, else 32, takes its place.
tk::WidgetPtr ImageUtils::tintedSvg(std::string_view svg, std::optional<tk::Color> color, std::optional<double> height,
                                    std::optional<double> width) {
  ImageUtils& self = current();
  try {
    if (color) {
      if (const auto tinted = SvgTint::tinted(svg, *color))
        return tk::make<tk::ClipRect>(tk::make<SvgBox>(self.svgDocument(*tinted), width, height));
    }
    std::optional<tk::ColorFilter> filter;
    if (color) filter = tk::ColorFilter::tint(*color);
    return tk::make<tk::ClipRect>(tk::make<SvgBox>(self.svgDocument(svg), width, height, filter));
  } catch (const std::exception& error) {
    tk::logLine(std::string("Error decoding image bytes: ") + error.what());
    return brokenImage(width.value_or(height.value_or(32)));
  }
}

tk::WidgetPtr ImageUtils::bytesElement(const SharedBytes& bytes, const ImageRequest& r) {
  const std::optional<GlyphTone> tone = r.renderAsIcon ? GlyphTone::ofEncoded(bytes) : std::nullopt;
  // An icon with no detected tone is drawn as it is. With a tone it is tinted, unless colours are
  // to be kept and the tone already reads on the icon ground.
  const bool tint = tone && (keepColors() ? !tone->readsOn(iconGround()) : true);
  // The decision to tint is made before the lookup and goes into the key, so a new ground reaches
  // the right entry without being listed itself.
  std::string params =
      r.renderAsIcon ? "icon|" + num(r.size) + "|" + colorText(r.color) + "|" + std::to_string(tint) : "image";
  params += "|" + num(r.width) + "|" + num(r.height);
  params += "|" + std::to_string(r.enabled) + "|" + std::to_string(r.disabledOpacity) + "|" +
            std::to_string(AppColors::getColor(r.enabled)) + "|" + constraintsText(r.constraints);
  const ContentKey key(std::move(params), bytes);
  if (const auto* hit = elements_.find(key)) return *hit;
  try {
    const tk::Image raster = decoded(bytes);
    tk::WidgetPtr element;
    if (r.renderAsIcon) {
      const double v = r.size.value_or(kIconSize);
      if (tint) {
        const tk::Color color = r.color.value_or(AppColors::getColor(r.enabled));
        tk::Image mask = raster;
        // If the tone offers a stencil of the ink, that is tinted in place of the full raster, so
        // that only the ink takes the colour.
        if (const auto stencil = tone->inkStencil(bytes)) mask = decodeImage(*stencil);
        element = tk::make<RawImageBox>(tintedCopy(mask, color), v, v);
        if (!r.color) element = opacityWrap(element, r);
      } else {
        element = opacityWrap(tk::make<RawImageBox>(raster, v, v), r);
      }
      element = iconConstraints(element, r);
    } else {
      element = imageConstraints(opacityWrap(tk::make<RawImageBox>(raster, r.width, r.height), r), r);
    }
    const std::size_t cost = static_cast<std::size_t>(raster.width()) * raster.height() * 4 + bytes->size();
    // Stored inside the try, so the broken-image glyph returned below is not cached and a later
    // build decodes again.
    return elements_.put(key, element, cost);
  } catch (const std::exception& error) {
    tk::logLine(std::string("Error decoding image bytes: ") + error.what());
    return brokenImage(r.renderAsIcon ? r.size.value_or(kIconSize) : r.width.value_or(r.height.value_or(32)));
  }
}

// Builds the element for an SVG or raster replacement. ownColors marks pictures that bring their
// final colours, such as remote renders; these are not tinted.
tk::WidgetPtr ImageUtils::replacementElement(const ReplacementAsset& replacement, const ImageRequest& r,
                                             const std::string& name, bool ownColors) {
  const bool keep = ownColors || keepColors();
  const auto* svg = std::get_if<SvgText>(&replacement);
  // Even when colours are kept, an SVG that svgNeedsTint picks out takes the icon colour. A raster
  // has no such exception.
  const bool tint = !keep || (svg && svgNeedsTint(svg->text));
  const std::optional<tk::Color> color =
      tint ? std::optional<tk::Color>(r.color.value_or(AppColors::getColor(r.enabled))) : std::nullopt;
  const double v = firstSize(r).value_or(kIconSize);
  // Opacity is left out in one case, a tint in the caller's own colour, which is shown at full
  // strength.
  const bool wrap = !color || !r.color;
  // Only SVG replacements are cached here, since their text can serve as the key. A raster has no
  // content key at this point, so its element is built anew on each call.
  std::optional<ContentKey> key;
  if (svg) {
    // Keyed by the document itself: a new text under an old name is new.
    key = ContentKey::ofText("replacement-" + name + "|" + num(firstSize(r)) + "|" + colorText(r.color) + "|" +
                                 colorText(color) + "|" + std::to_string(keep) + "|" + std::to_string(r.enabled) + "|" +
                                 std::to_string(r.renderAsIcon) + "|" + std::to_string(r.disabledOpacity) + "|" +
                                 num(r.width) + "|" + num(r.height) + "|" + constraintsText(r.constraints),
                             svg->text);
    if (const auto* hit = elements_.find(*key)) return *hit;
  }
  tk::WidgetPtr element;
  if (svg) {
    if (r.renderAsIcon) {
      element = fixedBox(v, tintedSvg(svg->text, color, v, v));
      if (wrap) element = opacityWrap(element, r);
      element = iconConstraints(element, r);
    } else {
      element = tintedSvg(svg->text, color, r.height, r.width);
      if (wrap) element = opacityWrap(element, r);
      element = imageConstraints(element, r);
    }
  } else {
    const tk::Image raster =
        color ? tintedCopy(std::get<tk::Image>(replacement), *color) : std::get<tk::Image>(replacement);
    if (r.renderAsIcon) {
      element = tk::make<RawImageBox>(raster, v, v);
      if (wrap) element = opacityWrap(element, r);
      element = iconConstraints(element, r);
    } else {
      element = tk::make<RawImageBox>(raster, r.width, r.height);
      if (wrap) element = opacityWrap(element, r);
      element = imageConstraints(element, r);
    }
  }
  if (key) elements_.put(*key, element, key->contentBytes() * 4);
  return element;
}

tk::WidgetPtr ImageUtils::remoteElement(const std::shared_ptr<RemoteRender>& render, const ImageRequest& r) {
  if (!render) return nullptr;
  return replacementElement(render->rasterise().clone(), r, "remote", true);
}

// The future goes into the cache while the load is still running, so several images with one name
// cause one load. An empty answer is remembered too, which spares names without a replacement
// another load.
tk::Future<std::optional<ReplacementAsset>> ImageUtils::replacementFor(const std::u16string& name) {
  const std::string key = tk::utf16ToUtf8(name);
  if (const auto* hit = replacements_.find(key)) return *hit;
  return replacements_.put(key, AssetsManager::loadReplacement(name), 256);
}

// The synchronous entry point: it returns something to show at once and lets FutureElement swap in
// what arrives later. Null means the image offers no source to draw.
tk::WidgetPtr ImageUtils::buildVImage(const std::shared_ptr<const VImage>& image, const ImageRequest& r) {
  if (!image) return nullptr;
  ImageUtils& self = current();
  if (present(image->svgContent)) {
    const std::string svg = tk::utf16ToUtf8(*image->svgContent);
    return self.replacementElement(SvgText{svg}, r, "svg", false);
  }
  const SharedBytes bytes = imageBytes(*image);
  if (present(image->filename)) {
    // A glyph knows just one size, so a request with only a width or height has it moved into
    // size; the original request still serves the bytes and the replacement.
    ImageRequest iconRequest = r;
    iconRequest.size = firstSize(r);
    tk::WidgetPtr fallback = buildIconWidget(*image->filename, iconRequest);
    if (!fallback && bytes) fallback = self.bytesElement(bytes, r);
    if (!fallback) fallback = tk::SizedBox::shrink();
    const std::string name = tk::utf16ToUtf8(*image->filename);
    tk::Future<std::optional<ReplacementAsset>> asset = self.replacementFor(*image->filename);
    // Maps every outcome of the load to an element: a failed load, an empty answer and an
    // exception while building all give the fallback. The request and name are captured by value
    // because it may run after this call has returned.
    const auto resolve = [r, name, fallback](const tk::Future<std::optional<ReplacementAsset>>& answer) {
      tk::WidgetPtr element;
      try {
        if (const auto& found = answer.get()) element = current().replacementElement(*found, r, name, false);
      } catch (const std::exception&) {
        element = nullptr;
      }
      return element ? element : fallback;
    };
    // A known answer shows in the first frame: a rebuild never flashes the fallback.
    if (asset.isComplete()) return tk::make<FutureElement>(tk::Future<tk::WidgetPtr>::value(resolve(asset)), fallback);
    tk::Completer<tk::WidgetPtr> shown;
    asset.onComplete([asset, shown, resolve]() mutable { shown.complete(resolve(asset)); });
    return tk::make<FutureElement>(shown.future(), fallback);
  }
  if (bytes) return self.bytesElement(bytes, r);
  if (image->remoteRef) {
    if (auto render = remoteRender(*image->remoteRef)) return self.remoteElement(render, r);
    // The picture has not been registered yet. The asynchronous build waits for it, and an empty
    // box holds the place in the meantime.
    tk::Future<tk::WidgetPtr> pending = buildVImageAsync(image, r);
    return tk::make<FutureElement>(pending, tk::SizedBox::shrink());
  }
  return nullptr;
}

// Returns a cached or newly started build. The pending future is stored at once, so a rebuild in
// the meantime joins the running build.
tk::Future<tk::WidgetPtr> ImageUtils::buildVImageAsync(const std::shared_ptr<const VImage>& image,
                                                       const ImageRequest& r) {
  if (!image) return tk::Future<tk::WidgetPtr>::value(nullptr);
  ImageUtils& self = current();
  const std::string params = num(firstSize(r)) + "|" + colorText(r.color) + "|" + std::to_string(keepColors()) + "|" +
                             std::to_string(iconsEnabled()) + "|" + std::to_string(r.enabled) + "|" +
                             std::to_string(r.renderAsIcon) + "|" + std::to_string(r.disabledOpacity) + "|" +
                             std::to_string(iconGround());
  // The file name is added because stableImageKey ignores it when there is content, yet the name
  // selects the replacement. The same bytes under save.png and open.png can therefore give two
  // different elements.
  const ContentKey key = ContentKey::ofText(params, stableImageKey(image.get()) + "|" + optionalText(image->filename));
  if (const auto* hit = self.builds_.find(key)) return *hit;
  tk::Future<tk::WidgetPtr> pending = buildAsync(image, r);
  self.builds_.put(key, pending, key.contentBytes() + 256);
  // A remote image can come out null merely because its render did not arrive in time. Leaving
  // that in the cache would keep the image blank after the render is registered, so a null or
  // failed build is removed.
  if (image->remoteRef) {
    tk::EngineContext* context = &tk::EngineContext::current();
    pending.onComplete([pending, key, context] {
      // The completion may run under another engine context or none, where current() would not
      // lead to the cache that holds this key.
      if (tk::EngineContext::currentOrNull() != context) return;
      if (!pending.hasError() && pending.get()) return;
      current().builds_.remove(key);  // the next build tries again
    });
  }
  return pending;
}

// Both parameters are taken by value because the coroutine can outlive the caller's references
// across its waits. The sources are tried one after another, and the first that gives an element
// ends the build.
tk::Future<tk::WidgetPtr> ImageUtils::buildAsync(std::shared_ptr<const VImage> image, ImageRequest r) {
  if (present(image->svgContent))
    co_return current().replacementElement(SvgText{tk::utf16ToUtf8(*image->svgContent)}, r, "svg", false);
  if (present(image->filename)) {
    std::optional<ReplacementAsset> asset;
    try {
      asset = co_await current().replacementFor(*image->filename);
    } catch (const std::exception&) {
      asset.reset();
    }
    if (asset) co_return current().replacementElement(*asset, r, tk::utf16ToUtf8(*image->filename), false);
    ImageRequest iconRequest = r;
    iconRequest.size = firstSize(r);
    if (auto glyph = buildIconWidget(*image->filename, iconRequest)) co_return glyph;
  }
  if (const SharedBytes bytes = imageBytes(*image)) co_return current().bytesElement(bytes, r);
  if (!image->remoteRef) co_return nullptr;
  // Reached when no other source gave an element. A timeout leaves render null, which
  // remoteElement passes on as a null widget.
  const std::shared_ptr<RemoteRender> render = co_await awaitRemoteRender(*image->remoteRef);
  co_return current().remoteElement(render, r);
}

// Starts a build for the state and asks it to rebuild when the answer comes. An answer that is
// already there schedules no rebuild.
void ImageAsk::ask(tk::State& state, const std::shared_ptr<const VImage>& image, const ImageRequest& request) {
  // Each ask takes a new number and the callback compares it. If image A is asked as 1 and B as 2
  // before A is done, A's completion finds asked_ at 2 and does nothing.
  const std::uint64_t asked = ++asked_;
  pending_ = ImageUtils::buildVImageAsync(image, request);
  if (pending_.isComplete()) return;
  std::weak_ptr<tk::State> self = state.weak_from_this();
  // The ask lives in the state: while the state does, so does `this`.
  pending_.onComplete([self, this, asked] {
    // The lock has to come before asked_ is read: `this` is valid only while the state is alive,
    // and held keeps it so until the callback ends.
    const std::shared_ptr<tk::State> held = self.lock();
    // An answer for an image since replaced changes nothing.
    if (!held || !held->mounted() || asked_ != asked) return;
    held->setState();
  });
}

}  // namespace kestrel
