// The title row and the resize handles of a floating shell. TitleBar is the
// shell's own title row (the title, a maximize and a close button, pan
// gestures that move the shell); ResizableWrapper lays the eight resize
// handles around the frame, outside it where the area leaves room and over
// its edge where it does not. Both only report gestures: the shell changes
// its geometry and tells the host.
#pragma once

#include <functional>
#include <string>

#include "kestrel/src/shells/shell_placement.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// The text form of an edge: "_ResizeEdge." and its name.
std::string toString(ResizeEdge edge);

struct TitleBarOptions {
  std::u16string title;
  bool tool = false;
  bool showClose = false;
  bool showMaximize = false;
  bool maximized = false;
  bool draggable = false;
  double height = 30;
  double radius = 0;  // the frame's corner radius
  std::function<void()> onPanStart;
  std::function<void(tk::Offset delta)> onPanUpdate;
  std::function<void()> onPanEnd;
  std::function<void()> onPanCancel;
  std::function<void()> onClose;
  std::function<void()> onMaximize;
};

class TitleBar final : public tk::StatelessWidget {
 public:
  explicit TitleBar(TitleBarOptions options, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), options_(std::move(options)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  TitleBarOptions options_;
};

// The room the area leaves around the frame on each side.
struct FrameRoom {
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct ResizeHandlers {
  std::function<void()> onStart;
  std::function<void(tk::Offset delta, ResizeEdge edge)> onResize;
  std::function<void()> onEnd;
};

// The frame (frameSize, including its line) with the handles around it, in
// a box kOutset larger on every side; pointers pass where nothing is hit.
class ResizableWrapper final : public tk::StatelessWidget {
 public:
  static constexpr double kOutset = 8;
  ResizableWrapper(bool enabled, FrameRoom room, tk::Size frameSize, ResizeHandlers handlers, tk::WidgetPtr frame)
      : enabled_(enabled),
        room_(room),
        frameSize_(frameSize),
        handlers_(std::move(handlers)),
        frame_(std::move(frame)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;

 private:
  bool enabled_;
  FrameRoom room_;
  tk::Size frameSize_;
  ResizeHandlers handlers_;
  tk::WidgetPtr frame_;
};

}  // namespace kestrel
