// The visible pieces of the dialog frame, each built by its owner from
// plain values and callbacks:
//   DialogFrameHeader  the title bar of a shell while modern dialogs are on:
//                      back button, crumbs, title, elapsed time, maximize
//                      and close (the shell builds it)
//   PageBackdrop       the page area behind the shown page with its strip of
//                      tabs, steps and maximize button (the Display root)
//   PageSteps          the step indicator of a page
//   PageHeading        the title and message band at the top of a page
//   PageReturnChip     the chip that brings hidden pages back
//   ElapsedTime        a running m:ss label, counting from its first build
//   DialogAppear       the slide and fade in of a framed shell, optionally
//                      delayed
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/dialogs/dialog_frame.h"
#include "kestrel/src/theme/records/display_theme_extension.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/text/text_style.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

// m:ss, minutes without a leading zero: 0:00, 0:59, 1:00, 61:05.
std::u16string elapsedLabel(int64_t seconds);
// The return chip's words: the only page's title, else the last page's
// title and how many others there are ("Gamma and 2 more").
std::u16string returnChipLabel(const std::vector<FramePage>& pages);

class ElapsedTime final : public tk::StatefulWidget {
 public:
  explicit ElapsedTime(tk::TextStyle style, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), style(std::move(style)) {}
  std::unique_ptr<tk::State> createState() const override;
  const tk::TextStyle style;
};

class DialogFrameHeader final : public tk::StatelessWidget {
 public:
  struct Fields {
    int64_t id = 0;
    std::u16string title;
    FrameTrail crumbs;
    std::shared_ptr<const ElapsedTime> elapsed;
    bool showClose = false;
    bool showMaximize = false;
    bool maximized = false;
    bool draggable = false;
    double height = 30;
    std::shared_ptr<const DisplayThemeExtension> theme;
    std::function<void()> onClose;
    std::function<void()> onMaximize;
    std::function<void()> onPanStart;
    std::function<void(tk::Offset delta)> onPanUpdate;
    std::function<void()> onPanEnd;
    std::function<void()> onPanCancel;
  };
  explicit DialogFrameHeader(Fields fields, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), fields(std::move(fields)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  const Fields fields;
};

class PageSteps final : public tk::StatelessWidget {
 public:
  PageSteps(std::vector<std::u16string> steps, int64_t step, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), steps(std::move(steps)), step(step) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  const std::vector<std::u16string> steps;
  const int64_t step;  // -1: none current
};

class PageBackdrop final : public tk::StatelessWidget {
 public:
  struct Fields {
    std::vector<FramePage> pages;
    std::optional<int64_t> shownPage;
    double stripHeight = 0;
    std::function<void(int64_t page)> onSelect;
    std::function<void(int64_t page)> onClose;
    std::function<void(int64_t page)> onMaximize;
    std::function<void()> onHide;
  };
  explicit PageBackdrop(Fields fields, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), fields(std::move(fields)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  const Fields fields;
};

class PageHeading final : public tk::StatelessWidget {
 public:
  PageHeading(std::optional<std::u16string> title, std::optional<std::u16string> message, int64_t messageType,
              tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)),
        title(std::move(title)),
        message(std::move(message)),
        messageType(messageType) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  const std::optional<std::u16string> title;
  const std::optional<std::u16string> message;
  const int64_t messageType;
};

class PageReturnChip final : public tk::StatelessWidget {
 public:
  // pageRect: in the coordinates of the box the chip covers.
  PageReturnChip(tk::Rect pageRect, std::vector<FramePage> pages, std::function<void()> onTap, tk::KeyPtr key = nullptr)
      : StatelessWidget(std::move(key)), pageRect(pageRect), pages(std::move(pages)), onTap(std::move(onTap)) {}
  tk::WidgetPtr build(tk::BuildContext& context) const override;
  const tk::Rect pageRect;
  const std::vector<FramePage> pages;
  const std::function<void()> onTap;
};

class DialogAppear final : public tk::StatefulWidget {
 public:
  DialogAppear(bool armed, tk::WidgetPtr child, tk::Micros delay = 0, tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)), armed(armed), child(std::move(child)), delay(delay) {}
  std::unique_ptr<tk::State> createState() const override;
  const bool armed;
  const tk::WidgetPtr child;
  const tk::Micros delay;
};

}  // namespace kestrel
