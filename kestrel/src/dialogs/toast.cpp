/*
 * Queues toasts, draws them as cards and gives notification cards the same slide. ToastHost::show
 * appends a toast and notifies changes(), and the ListenableBuilder in ToastOverlayState rebuilds
 * the column of cards. Each ToastCardState keeps its own time: it slides in, waits, slides out and
 * then calls ToastHost::dismiss, which notifies again so that the card goes. A ToastOverlay has to
 * be mounted first, since show counts the overlays. NotificationSlideState has neither queue nor
 * timer and follows the leaving flag of its widget.
 */
#include "kestrel/src/dialogs/toast.h"

#include <algorithm>
#include <cmath>

#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/dialogs/dialog_button.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/theme/settings/toast_theme_settings.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/listenable_builder.h"
#include "toolkit/widgets/media_query.h"

namespace kestrel {

std::string toString(ToastSeverity severity) {
  switch (severity) {
    case ToastSeverity::info: return "ToastSeverity.info";
    case ToastSeverity::success: return "ToastSeverity.success";
    case ToastSeverity::warning: return "ToastSeverity.warning";
  }
  return "ToastSeverity.info";
}

// The queue, the ids and the overlay count belong to the current EngineContext, so each engine has
// its own.
ToastHost& ToastHost::instance() { return tk::EngineContext::current().get<ToastHost>(); }

void ToastHost::showNew(ToastSeverity severity, std::u16string title) {
  // The id is used up even when show drops the toast, so ids can have gaps: with nextId_ at 3 and
  // the flag off, nothing is queued and the next toast gets 4.
  const int64_t id = nextId_++;
  show({id, std::move(title), u"This is a test notification.", severity});
}

void ToastHost::show(ToastData toast) {
  // The toast is dropped here, not kept for later: turning the flag on or mounting an overlay
  // afterwards does not bring it back.
  if (!notificationPopup() || overlays_ == 0) return;
  toasts_.push_back(std::move(toast));
  changes_->notifyListeners();
}

void ToastHost::dismiss(int64_t id) {
  std::erase_if(toasts_, [id](const ToastData& t) { return t.id == id; });
  changes_->notifyListeners();
}

void ToastHost::reset() {
  toasts_.clear();
  nextId_ = 1;
  changes_->notifyListeners();
}

namespace {

// One card of the overlay. It is keyed by the toast's id and holds its own copy of the toast, so
// it does not depend on the host's vector staying as it was.
class ToastCard final : public tk::StatefulWidget {
 public:
  explicit ToastCard(ToastData toast)
      : tk::StatefulWidget(tk::make<tk::ValueKey<std::string>>("toast-" + std::to_string(toast.id))),
        toast_(std::move(toast)) {}
  const ToastData& toast() const { return toast_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  ToastData toast_;
};

class ToastCardState final : public tk::StateOf<ToastCard> {
 public:
  void didChangeDependencies() override {
    // This runs again when a dependency changes, and a second pass would restart the slide-in and
    // set a second timer. The theme is therefore read once, and a later theme change does not
    // reach a card already up.
    if (started_) return;
    started_ = true;
    theme_ = dialogTheme<ToastThemeExtension>(context(), &buildToastTheme);
    controller_ = std::make_shared<tk::AnimationController>(theme_->showDuration.count() * 1000);
    controller_->addListener(life_.guard([this] { onTick(); }));
    controller_->forward();
    // The timer covers the slide-in too, so displayDuration counts from the moment the card is
    // fully in. Theme durations are in milliseconds and the toolkit takes microseconds: the 4,220
    // ms named in toast.h become 4,220,000.
    const tk::Micros shownFor = (theme_->displayDuration + theme_->showDuration).count() * 1000;
    expiry_ = tk::Loop::current().startTimer(shownFor, life_.guard([this] { leave(); }));
  }
  void dispose() override {
    if (expiry_) expiry_->cancel();
    if (controller_) controller_->stop();
    life_.end();
  }

  tk::WidgetPtr build(tk::BuildContext&) override {
    const auto& theme = *theme_;
    const ToastData& toast = widget().toast();
    const ToastCurve curve = toastCurve();
    const double t = leaving_ ? curve.reverse(controller_->rawValue()) : curve.forward(controller_->rawValue());
    const ToastSlide slide = toastSlide(theme, t);

    tk::Color accent = theme.infoColor;
    char32_t glyph = 0xE88F;  // info outline
    if (toast.severity == ToastSeverity::success) accent = theme.successColor, glyph = 0xE92D;
    if (toast.severity == ToastSeverity::warning) accent = theme.warningColor, glyph = 0xF083;
    const IconGlyph icon{glyph};
    tk::TextStyle iconStyle;
    iconStyle.fontFamily = icon.family();
    iconStyle.fontSize = theme.iconSize;
    iconStyle.color = accent;
    const IconGlyph close{0xE5CD};
    tk::TextStyle closeStyle = iconStyle;
    closeStyle.fontSize = theme.closeIconSize;
    closeStyle.color = theme.closeIconColor;

    std::vector<tk::WidgetPtr> texts;
    if (!toast.title.empty()) {
      tk::TextOptions two;
      two.maxLines = 2;
      two.ellipsis = u"\u2026";
      texts.push_back(tk::make<tk::Text>(toast.title, theme.titleStyle, two));
      texts.push_back(tk::make<tk::SizedBox>(std::nullopt, theme.titleGap));
    }
    tk::TextOptions four;
    four.maxLines = static_cast<int>(theme.messageMaxLines);
    four.ellipsis = u"\u2026";
    texts.push_back(tk::make<tk::Text>(toast.body, theme.messageStyle, four));
    tk::RenderFlex::Config stacked;
    stacked.mainAxisSize = tk::MainAxisSize::min;
    stacked.crossAxisAlignment = tk::CrossAxisAlignment::start;
    tk::GestureDetector::Callbacks tap;
    tap.onTap = [this] { leave(); };
    tk::RenderFlex::Config top;
    top.crossAxisAlignment = tk::CrossAxisAlignment::start;
    tk::WidgetPtr row = tk::make<tk::Row>(
        std::vector<tk::WidgetPtr>{
            tk::make<tk::Text>(icon.text(), iconStyle), tk::make<tk::SizedBox>(theme.iconGap, std::nullopt),
            tk::make<tk::Expanded>(tk::make<tk::Column>(std::move(texts), stacked)),
            tk::make<tk::GestureDetector>(
                tap, tk::make<tk::Text>(close.text(), closeStyle), std::nullopt, tk::DragStartBehavior::start,
                tk::make<tk::ValueKey<std::string>>("toast-close-" + std::to_string(toast.id)))},
        top);
    // The bar is a Positioned over the same Stack, so the padding's left side is widened by the
    // bar's width. The text sizes the card and the bar stretches from its top to its bottom.
    tk::WidgetPtr card = tk::make<tk::DecoratedBox>(
        toastCardDecoration(theme, theme.backgroundColor),
        tk::make<tk::ClipRRect>(
            tk::BorderRadius::circular(theme.cornerRadius),
            tk::make<tk::Stack>(std::vector<tk::WidgetPtr>{
                tk::make<tk::Padding>(tk::EdgeInsets{theme.padding.left + theme.accentBarWidth, theme.padding.top,
                                                     theme.padding.right, theme.padding.bottom},
                                      row),
                tk::make<tk::Positioned>(
                    tk::Positioned::Edges{0.0, 0.0, std::nullopt, 0.0, theme.accentBarWidth, std::nullopt},
                    tk::make<tk::ColoredBox>(accent))})));
    // offset.dx is a fraction of the card's width, offset.dy is used as it is: with dx 0.5 and a
    // width of 300 the card is drawn 150 to the right.
    return tk::make<tk::Opacity>(
        slide.opacity, tk::make<tk::Transform>(tk::Matrix::translation(slide.offset.dx * theme.width, slide.offset.dy),
                                               tk::make<tk::SizedBox>(theme.width, std::nullopt, card)));
  }

 private:
  void onTick() {
    setState();
    // leaving_ has to be checked too, since the value is also 0 at the start of the slide-in.
    // dismiss makes the overlay rebuild without this card, so it comes last.
    if (leaving_ && controller_->rawValue() <= 0 && !controller_->isAnimating()) {
      ToastHost::instance().dismiss(widget().toast().id);
    }
  }
  // Slides out once, then leaves the queue.
  void leave() {
    // The expiry timer and the close glyph both end here, and whichever comes second is ignored;
    // otherwise a tap during the slide-out would start it again.
    if (!mounted() || leaving_) return;
    leaving_ = true;
    if (expiry_) expiry_->cancel();
    controller_->setDuration(theme_->hideDuration.count() * 1000);
    controller_->reverse();
  }

  bool started_ = false;
  bool leaving_ = false;
  std::shared_ptr<const ToastThemeExtension> theme_;
  std::shared_ptr<tk::AnimationController> controller_;
  tk::TimerHandle expiry_;
  tk::Lifetime life_;
};

std::unique_ptr<tk::State> ToastCard::createState() const { return std::make_unique<ToastCardState>(); }

}  // namespace

NotificationSlideDurations notificationSlideDurations(tk::BuildContext& context) {
  const auto media = tk::MediaQuery::maybeOf(context);
  if (media && media->disableAnimations) return {};
  const auto theme = Theme::maybeOf(context);
  const auto* toast = theme ? theme->extensions.get<ToastThemeExtension>() : nullptr;
  if (toast == nullptr) return {};
  return {toast->showDuration.count() * 1000, toast->hideDuration.count() * 1000};
}

namespace {

// Moves a notification card's content in and out as the widget's leaving flag asks. It only
// animates; taking the card away after the slide-out is left to whoever built it.
class NotificationSlideState final : public tk::StateOf<NotificationSlide> {
 public:
  void initState() override {
    // The duration of 0 is a placeholder; run sets the real one before each start.
    controller_ = std::make_shared<tk::AnimationController>(0);
    controller_->addListener(life_.guard([this] { setState(); }));
  }
  void didChangeDependencies() override {
    durations_ = notificationSlideDurations(context());
    const auto theme = Theme::maybeOf(context());
    const auto* record = theme ? theme->extensions.get<ToastThemeExtension>() : nullptr;
    // Copied, so that build does not hold a pointer into a theme that may be replaced. Without a
    // record it stays null and build shows the child without a slide.
    theme_ = record ? std::make_shared<const ToastThemeExtension>(*record) : nullptr;
    // Only a card still at 0 and not leaving starts its slide-in, so a theme change after that
    // does not play it again. The refreshed durations_ count from the next run on.
    if (controller_->rawValue() == 0 && !widget().leaving()) run(true);
  }
  void didUpdateWidget(const tk::StatefulWidget& old) override {
    if (static_cast<const NotificationSlide&>(old).leaving() != widget().leaving()) run(!widget().leaving());
  }
  void dispose() override {
    controller_->stop();
    life_.end();
  }
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::WidgetPtr child = widget().child();
    if (theme_) {
      const ToastCurve curve = toastCurve();
      const double raw = controller_->rawValue();
      const ToastSlide slide = toastSlide(*theme_, forward_ ? curve.forward(raw) : curve.reverse(raw));
      const double fallbackWidth = theme_->width;
      // The slide is a fraction of the card's own width.
      child = tk::make<tk::Opacity>(
          slide.opacity,
          tk::make<tk::LayoutBuilder>([child, slide, fallbackWidth](tk::BuildContext&, const tk::BoxConstraints& c) {
            // With unbounded width there is nothing to take the fraction of, so the theme's toast
            // width stands in. The lambda holds a copy of the child from before the assignment, so
            // the new tree does not contain itself.
            const double width = std::isfinite(c.maxWidth) ? c.maxWidth : fallbackWidth;
            return tk::make<tk::Transform>(tk::Matrix::translation(slide.offset.dx * width, 0), child);
          }));
    }
    return tk::make<tk::IgnorePointer>(child, widget().leaving());
  }

 private:
  void run(bool in) {
    forward_ = in;
    controller_->setDuration(in ? durations_.in : durations_.out);
    in ? controller_->forward() : controller_->reverse();
  }

  std::shared_ptr<tk::AnimationController> controller_;
  NotificationSlideDurations durations_;
  std::shared_ptr<const ToastThemeExtension> theme_;
  bool forward_ = true;
  tk::Lifetime life_;
};

}  // namespace

std::unique_ptr<tk::State> NotificationSlide::createState() const { return std::make_unique<NotificationSlideState>(); }

// Counts the mounted overlays for ToastHost::show and draws the cards over its child. It stands
// outside the unnamed namespaces because the friend declaration in ToastHost names
// kestrel::ToastOverlayState; inside one it would be another class, without access to overlays_.
class ToastOverlayState final : public tk::StateOf<ToastOverlay> {
 public:
  void initState() override { ++ToastHost::instance().overlays_; }
  void dispose() override { --ToastHost::instance().overlays_; }
  tk::WidgetPtr build(tk::BuildContext&) override {
    auto& host = ToastHost::instance();
    return tk::make<tk::Stack>(
        std::vector<tk::WidgetPtr>{
            widget().child(),
            tk::make<tk::ListenableBuilder>(host.changes(),
                                            [](tk::BuildContext& context) -> tk::WidgetPtr {
                                              const auto theme =
                                                  dialogTheme<ToastThemeExtension>(context, &buildToastTheme);
                                              const auto& all = ToastHost::instance().toasts();
                                              const std::size_t shown =
                                                  std::min<std::size_t>(all.size(), std::size_t(theme->maxVisible));
                                              std::vector<tk::WidgetPtr> cards;
                                              // The newest toasts are at the end: with 6 queued
                                              // and maxVisible 4, indexes 2 to 5 are drawn, the
                                              // oldest of them on top. The keys keep each card's
                                              // state with its toast when an earlier one goes and
                                              // the indexes shift.
                                              for (std::size_t i = all.size() - shown; i < all.size(); ++i) {
                                                cards.push_back(
                                                    tk::make<tk::Padding>(tk::EdgeInsets{0, theme->spacing, 0, 0},
                                                                          tk::make<ToastCard>(all[i]),
                                                                          tk::make<tk::ValueKey<int64_t>>(all[i].id)));
                                              }
                                              tk::RenderFlex::Config column;
                                              column.mainAxisSize = tk::MainAxisSize::min;
                                              column.crossAxisAlignment = tk::CrossAxisAlignment::end;
                                              return tk::make<tk::Positioned>(
                                                  tk::Positioned::Edges{std::nullopt, std::nullopt, theme->margin.right,
                                                                        theme->margin.bottom, std::nullopt,
                                                                        std::nullopt},
                                                  tk::make<tk::Column>(std::move(cards), column));
                                            })},
        tk::Alignment::topLeft(), tk::StackFit::expand);
  }
};

std::unique_ptr<tk::State> ToastOverlay::createState() const { return std::make_unique<ToastOverlayState>(); }

}  // namespace kestrel
