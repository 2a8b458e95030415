// The element that shows a page: a leaf box, its own repaint boundary, sized
// by its parent. The GTK thread copies each damaged part of the offscreen
// window into a WebFrame and asks for one repaint at a time; paint draws the
// frame scaled from device pixels into the box. Pointer, key, focus and
// text input on the element go to the page through WebPageInput; the page's
// cursor comes back through the link.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "toolkit/foundation/loop.h"
#include "toolkit/painting/image.h"
#include "toolkit/webview/web_view.h"
#include "toolkit/widgets/binding.h"

namespace tk {

// The page's pixels, shared by the GTK thread (writer) and the engine.
class WebFrame {
 public:
  // GTK thread: copies the damaged area of `source` (width x height device
  // pixels). Answers whether the engine must be asked to repaint (none is
  // pending yet).
  bool copyFrom(cairo_surface_t* source, int width, int height, const cairo_region_t* damage);
  // Engine: the repaint that was asked for runs now.
  void repaintTaken();
  // Engine: brings `local` up to date with what changed since the last call;
  // false until the first frame.
  bool update(Surface& local);

 private:
  std::mutex mutex_;
  Surface pixels_;
  std::optional<PixelRect> damage_;
  bool repaintPending_ = false;
  bool hasFrame_ = false;
};

// Pointer input in the page's device pixels.
struct WebPointerInput {
  enum class Kind { enter, exit, motion, press, release, scroll };
  Kind kind = Kind::motion;
  double x = 0, y = 0;
  int button = 0;            // GDK numbering: 1 left, 2 middle, 3 right
  std::int64_t buttons = 0;  // held, as kPrimaryButton...
  std::uint32_t modifiers = 0;
  Micros time = 0;  // what double clicks are told by
  // Scroll in lines (smooth), positive right and down.
  double scrollX = 0, scrollY = 0;
};

// Modifier bits of WebPointerInput and WebKeyInput.
inline constexpr std::uint32_t kWebShift = 1, kWebControl = 2, kWebAlt = 4, kWebMeta = 8;

struct WebKeyInput {
  bool down = true;
  std::uint64_t logicalKey = 0;
  std::optional<char32_t> character;
  std::uint32_t modifiers = 0;
  Micros time = 0;
};

// What the element hands to the page (engine thread).
class WebPageInput {
 public:
  virtual ~WebPageInput() = default;
  virtual void resizePage(int width, int height, double ratio) = 0;
  virtual void pointer(const WebPointerInput& input) = 0;
  virtual void key(const WebKeyInput& input) = 0;
  virtual void focus(bool focused) = 0;
  virtual void commitText(const std::string& utf8) = 0;
  // The input method's unfinished text (empty: none), cursor in characters.
  virtual void composeText(const std::string& utf8, int cursor) = 0;
};

class RenderWebView;

// Ties a controller to its element (engine thread).
struct WebViewLink {
  std::shared_ptr<WebFrame> frame = std::make_shared<WebFrame>();
  WebPageInput* page = nullptr;  // null once the controller is gone, or without an engine
  RenderWebView* render = nullptr;
  WebCursor cursor = WebCursor::basic;

  void repaint();
  void setCursor(WebCursor next);
};

// The controller's one widget.
WidgetPtr makeWebViewElement(std::shared_ptr<WebViewLink> link);

}  // namespace tk
