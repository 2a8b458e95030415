/*
 * Runs the root of one Display: it keeps the current VDisplay, draws its shells, popups and
 * tooltips as one stack, and sends keys and clipboard contents to the host. New records arrive
 * through the registry's holder callbacks, which replace the model, republish what it holds and
 * ask for a rebuild; build picks the drawn shells and layout sorts them into main, page and
 * floating ones. Keys take a path of their own, past open menus, running traversals and pending
 * edits. Clipboard operations are free functions that look up a mounted root by id.
 */
#include "kestrel/src/display/display_tessel.h"

#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "kestrel/src/chrome/csd_state.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/widget_wire.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "kestrel/src/controls/island_focus.h"
#include "kestrel/src/controls/press_listener.h"
#include "kestrel/src/diagnostics/boot_trace.h"
#include "kestrel/src/dialogs/dialog_frame.h"
#include "kestrel/src/dialogs/dialog_frame_chrome.h"
#include "kestrel/src/dialogs/dialog_tessel.h"
#include "kestrel/src/dialogs/toast.h"
#include "kestrel/src/input/control_services.h"
#include "kestrel/src/input/key_edit_order.h"
#include "kestrel/src/input/key_forwarding.h"
#include "kestrel/src/input/key_mapping.h"
#include "kestrel/src/input/traversal_order.h"
#include "kestrel/src/input/veto_gate.h"
#include "kestrel/src/live/widget_swt.h"
#include "kestrel/src/live/widgets.h"
#include "kestrel/src/menus/menu_key_trace.h"
#include "kestrel/src/registry/v_registry.h"
#include "kestrel/src/shells/shell_tessel.h"
#include "kestrel/src/shells/tooltip_showings.h"
#include "kestrel/src/theme/core/theme_core.h"
#include "kestrel/src/theme/records/display_theme_extension.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "kestrel/src/tooltips/window_origin.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/lifetime.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/services/clipboard.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/binding.h"
#include "toolkit/widgets/layout_builder.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

namespace {

constexpr int64_t kDisplayType = type::kDisplay;

class DisplaySwtState;

// The engine's mounted Display roots by display id, for the clipboard.
struct DisplayRoots {
  std::unordered_map<int64_t, DisplaySwtState*> live;
};

DisplayRoots& roots() { return tk::EngineContext::current().get<DisplayRoots>(); }

bool isLive(int64_t id) { return roots().live.count(id) != 0; }

// ---- clipboard ----

OpResult writeClipboard(int64_t id, Bytes bytes, std::size_t start, std::size_t /*end*/) {
  // Without a mounted root of this id the operation is refused before its body is read. A body
  // without a text entry, or with one of another kind, leaves the clipboard as it is and still
  // counts as done.
  if (!isLive(id)) return false;
  const TaggedValue body = TaggedValues::decodeAt(bytes, start);
  const TaggedValue* text = body.find("text");
  if (text != nullptr && text->isText()) {
    tk::Clipboard::instance().setText(text->asText()).onComplete([] {});
  }
  return true;
}

// Turns whatever the host sent as request id into text, so that the answer can carry it as a
// string: 7 and 7.0 both give "7", 7.5 gives "7.500000", and a missing id or a kind not handled
// here gives "null".
std::u16string reqIdText(const TaggedValue* reqId) {
  if (reqId == nullptr || reqId->isNull()) return u"null";
  if (reqId->isInt()) return tk::utf8ToUtf16(std::to_string(reqId->asInt()));
  if (reqId->isText()) return reqId->asText();
  if (reqId->isBool()) return reqId->asBool() ? u"true" : u"false";
  if (reqId->isDouble()) {
    const double d = reqId->asDouble();
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) {
      return tk::utf8ToUtf16(std::to_string(static_cast<int64_t>(d)));
    }
    return tk::utf8ToUtf16(std::to_string(d));
  }
  return u"null";
}

// The answer is the request id followed by the text, or by a single 0 byte when there is none. The
// writer is shared, so the message is started, filled and sent without a break.
void answerClipboard(int64_t id, const std::u16string& reqId, const std::optional<std::u16string>& text) {
  WidgetWireWriter& w = WidgetWireWriter::shared();
  w.startTo(kDisplayType, id, channel::kClipboardContents);
  w.string(reqId);
  if (text) {
    w.string(*text);
  } else {
    w.u8(0);  // the none string
  }
  VintraCommService::sendWritten(w);
}

OpResult readClipboard(int64_t id, Bytes bytes, std::size_t start, std::size_t /*end*/) {
  if (!isLive(id)) return false;
  const TaggedValue body = TaggedValues::decodeAt(bytes, start);
  const std::u16string reqId = reqIdText(body.isMap() ? body.find("reqId") : nullptr);
  tk::Future<std::optional<std::u16string>> text = tk::Clipboard::instance().getText();
  // The callback holds the future itself to read the result from it, and the id rather than a
  // state, so the answer goes out even if the root is unmounted meanwhile.
  text.onComplete([id, reqId, text] {
    std::optional<std::u16string> got;
    try {
      got = text.get();
    } catch (const std::exception&) {
      got.reset();  // a failed read answers as an empty clipboard
    }
    answerClipboard(id, reqId, got);
  });
  return true;
}

// ---- layout helpers ----

tk::KeyPtr textKey(std::string text) { return std::make_shared<const tk::ValueKey<std::string>>(std::move(text)); }

tk::WidgetPtr filling(tk::KeyPtr key, tk::WidgetPtr child) {
  return tk::make<tk::Positioned>(tk::Positioned::Edges{0.0, 0.0, 0.0, 0.0, std::nullopt, std::nullopt},
                                  std::move(child), std::move(key));
}

tk::WidgetPtr placedAt(const tk::Rect& r, tk::WidgetPtr child, tk::KeyPtr key) {
  return tk::make<tk::Positioned>(
      tk::Positioned::Edges{r.left, r.top, std::nullopt, std::nullopt, r.width(), r.height()}, std::move(child),
      std::move(key));
}

bool pausesInput(const VShell& shell, bool modernDialogs) {
  return modernDialogs && shell.presentation == display_layout::kPausesInput;
}

// The floating shell that dims each owner page (0: the whole view): the
// last modal one shown of that page. A shell that pauses input has its own
// layer instead.
std::map<int64_t, size_t> scrimOwners(const std::vector<std::shared_ptr<VShell>>& floating, const DialogFrame& frame,
                                      bool modernDialogs) {
  // Later entries overwrite earlier ones: visible modal shells at 0 and 2 without a page and one
  // at 1 owned by page 7 give {0: 2, 7: 1}. Hidden shells are passed over so that the scrim falls
  // to the last one still seen.
  std::map<int64_t, size_t> last;
  for (size_t i = 0; i < floating.size(); ++i) {
    const VShell& shell = *floating[i];
    if (!display_layout::isModal(shell) || frame.isHidden(shell.id) || pausesInput(shell, modernDialogs)) continue;
    const FramePage* owner = frame.ownerOf(shell.id);
    last[owner != nullptr ? owner->id : 0] = i;
  }
  return last;
}

// ---- the root ----

class DisplaySwtState final : public tk::StateOf<DisplaySwt> {
 public:
  void initState() override {
    display_ = widget().value();
    id_ = display_->id.value_or(0);
    // Packs id and type into one registry key: id 3 gives 196608 plus the type number, so the keys
    // of different Displays differ.
    holderKey_ = id_ * 65536 + kDisplayType;
    FocusRequests::instance().holderFromDisplay(display_->focusHolderId.value_or(0));
    publishHoldings();
    setHeldSystemMenu(display_->systemMenu);
    VRegistry& registry = VRegistry::instance();
    displayHolderCancel_ = registry.onHolder<VDisplay>(
        "Display",
        [] {
          auto display = std::make_shared<VDisplay>();
          display->makeConfig = ConfigFlags::make;
          return display;
        },
        [this](int64_t id, const std::shared_ptr<VDisplay>& display) {
          if (id != id_ || !display) return;
          display->id = id;
          apply(display);
        });
    popupsHolderCancel_ = registry.onHolder<VShellPopups>(
        "DisplayPopups", [] { return std::make_shared<VShellPopups>(); },
        [this](int64_t id, const std::shared_ptr<VShellPopups>& popups) {
          if (id != id_ || !popups) return;
          popups_ = popups->popups ? *popups->popups : std::vector<std::shared_ptr<VMenu>>{};
          publishHoldings();
          rebuild();
        });
    heldChange_ = makeListener([this](const VChange&) { heldChanged(); });
    registry.watchAt(holderKey_, heldChange_);
    ++mountedDisplayRoots();
    traverseGate_->attach(kDisplayType, id_);
    keyHandler_ = tk::HardwareKeyboard::instance().addHandler([this](const tk::KeyEvent& event) {
      forwardKeyToSwt(event);
      return false;  // the focused widget still gets the key
    });
    registerDisplayOps();
    // Keys that OpenMenus held come back through here and so skip the holding check in
    // forwardKeyToSwt, which might hold them again.
    OpenMenus::instance().unheldKeyForwarder =
        life_.guard([this](const tk::KeyEvent& event) { forwardUnheldKey(event); });
    // The root must be in the table first: a replayed clipboard operation is refused when isLive
    // does not find it. initialized_ is still false, so a record replayed now replaces the model
    // without a rebuild; watchShells and openDialogs then run once, on the newest one.
    roots().live[id_] = this;
    VintraCommService::replayWidgetOps(id_);
    initialized_ = true;
    watchShells();
    openDialogs();
  }

  void dispose() override {
    leavingShells_.dispose();
    if (displayHolderCancel_) displayHolderCancel_();
    if (popupsHolderCancel_) popupsHolderCancel_();
    VRegistry::instance().unwatchAt(holderKey_, heldChange_);
    for (const int64_t key : watchedShells_) VRegistry::instance().unwatchAt(key, shellChange_);
    watchedShells_.clear();
    tk::HardwareKeyboard::instance().removeHandler(keyHandler_);
    traverseGate_->detach();
    // A new root for the same id may have mounted before this one is disposed and taken the entry,
    // so only our own is erased.
    if (const auto it = roots().live.find(id_); it != roots().live.end() && it->second == this) roots().live.erase(it);
    --mountedDisplayRoots();
    keysAfterMenus_.clear();
    OpenMenus& menus = OpenMenus::instance();
    menus.dropKeyboardTrigger();
    menus.unheldKeyForwarder = nullptr;
  }

  tk::WidgetPtr build(tk::BuildContext& context) override;
  VetoGate* traverseGate() const { return traverseGate_.get(); }

 private:
  // ---- records ----

  void apply(const std::shared_ptr<VDisplay>& display) {
    try {
      // The flags go first, since the layout reads them. If applying them throws, the old display_
      // stays; the exception is logged here and does not reach the registry.
      applyConfigFlags(configFlagsOf(*display));
      display_ = display;
      FocusRequests::instance().holderFromDisplay(display->focusHolderId.value_or(0));
      publishHoldings();
      setHeldSystemMenu(display->systemMenu);
      if (initialized_ && mounted()) {
        watchShells();
        openDialogs();
      }
      rebuild();
    } catch (const std::exception& e) {
      tk::logLine(std::string("DisplaySwt update error: ") + e.what());
    }
  }

  // Tells the registry which models this Display holds now. The list is built and handed over
  // whole, so this has to run after each change of display_ or popups_. The tooltip ids also go to
  // tooltipShowings_, whose counts layout puts into the tooltip keys.
  void publishHoldings() {
    std::vector<std::shared_ptr<VWidget>> held;
    if (display_->shells) held.insert(held.end(), display_->shells->begin(), display_->shells->end());
    held.insert(held.end(), popups_.begin(), popups_.end());
    std::vector<int64_t> tooltipIds;
    if (display_->tooltips) {
      for (const auto& tip : *display_->tooltips) {
        if (!tip) continue;
        held.push_back(tip);
        tooltipIds.push_back(tip->id);
      }
    }
    if (display_->systemMenu) held.push_back(display_->systemMenu);
    std::erase(held, nullptr);
    VRegistry& registry = VRegistry::instance();
    for (auto& model : held) model = registry.registerModel(model);
    registry.holdsAt(holderKey_, held);
    tooltipShowings_.update(tooltipIds);
  }

  // A change inside a held model rebuilds the root only when the set of drawn shells differs from
  // the last build: with 1 and 2 drawn, hiding 2 rebuilds, a new title for 2 does not.
  void heldChanged() {
    if (!mounted()) return;
    openDialogs();
    std::set<int64_t> ids;
    for (const auto& shell : drawnShells()) ids.insert(shell->id);
    if (ids != drawnShellIds_) rebuild();
  }

  std::set<int64_t> windowedShellIds() const {
    std::set<int64_t> windowed;
    if (display_->windowedShellIds)
      windowed.insert(display_->windowedShellIds->begin(), display_->windowedShellIds->end());
    return windowed;
  }

  // The root opens the dialogs of the hidden shells, which are never drawn;
  // a drawn shell, and a shell in a window of its own, opens its own.
  void openDialogs() {
    if (!display_->shells) return;
    const std::set<int64_t> windowed = windowedShellIds();
    VRegistry& registry = VRegistry::instance();
    for (const auto& listed : *display_->shells) {
      // visible is optional, and only an explicit false counts as hidden; a shell without the
      // value is drawn, as in drawnShells.
      if (!listed || windowed.count(listed->id) != 0 || listed->visible != false) continue;
      // The registry's copy is the newest one.
      const auto current = std::dynamic_pointer_cast<VShell>(registry.valueAt(WidgetKey::of(type::kShell, listed->id)));
      openNewDialogs(weak_from_this(), current ? *current : *listed);
    }
  }

  // A drawn shell's model is heard by its widget, so its changes do not reach
  // the holder's watch: each shell of the Display is watched on its own.
  void watchShells() {
    std::set<int64_t> keys;
    if (display_->shells) {
      for (const auto& shell : *display_->shells) {
        if (shell) keys.insert(WidgetKey::of(type::kShell, shell->id));
      }
    }
    if (!shellChange_) shellChange_ = makeListener([this](const VChange&) { heldChanged(); });
    VRegistry& registry = VRegistry::instance();
    // Only the difference is touched: with 1 and 2 watched and 2 and 3 listed, 1 is unwatched, 3
    // is watched, and 2 keeps its watch.
    for (const int64_t key : watchedShells_) {
      if (keys.count(key) == 0) registry.unwatchAt(key, shellChange_);
    }
    for (const int64_t key : keys) {
      if (watchedShells_.count(key) == 0) registry.watchAt(key, shellChange_);
    }
    watchedShells_ = std::move(keys);
  }

  // Records replayed while mounting are in place before the first build.
  void rebuild() {
    if (initialized_ && mounted()) setState([] {});
  }

  // A page met for the first time is chosen and brings the pages back.
  void notePages(const std::vector<std::shared_ptr<VShell>>& shells, bool modernDialogs) {
    std::set<int64_t> pages;
    for (const auto& shell : shells) {
      if (modernDialogs && DialogFrame::isPage(*shell)) pages.insert(shell->id);
    }
    for (const auto& shell : shells) {
      // Of several new pages the last in the list wins: with 4 met and 4, 7 and 9 present, 9 is
      // chosen.
      if (pages.count(shell->id) == 0 || metPages_.count(shell->id) != 0) continue;
      selectedPage_ = shell->id;
      pagesHidden_ = false;
    }
    // Replacing the set instead of adding to it makes a page that went and came back count as new.
    metPages_ = std::move(pages);
  }
  // Shows the pages again, with this one chosen when given.
  void showPages(std::optional<int64_t> page) {
    if (page) selectedPage_ = page;
    pagesHidden_ = false;
    rebuild();
  }
  tk::WidgetPtr pageBackdrop(const DialogFrame& frame, const std::vector<std::shared_ptr<VShell>>& shells,
                             const std::function<tk::Rect(const FramePage&)>& inView) {
    // The shown page is the last one that is not hidden. When all are hidden the last page gives
    // the place and the strip height, so pages() must not be empty; layout checks that before the
    // call.
    std::optional<int64_t> shown;
    for (const auto& page : frame.pages()) {
      if (!frame.isHidden(page.id)) shown = page.id;
    }
    const FramePage* at = &frame.pages().back();
    for (const auto& page : frame.pages()) {
      if (shown == page.id) at = &page;
    }
    // The host decides what the page's close and maximize do.
    const auto ask = [shells](int64_t channel) {
      // The list is copied into the callback, which can run after layout has returned; a page that
      // is not in it sends nothing.
      return [shells, channel](int64_t page) {
        for (const auto& shell : shells) {
          if (shell->id == page) WidgetSwt::sendEvent(*shell, channel);
        }
      };
    };
    PageBackdrop::Fields f;
    f.pages = frame.pages();
    f.shownPage = shown;
    f.stripHeight = at->stripHeight;
    f.onSelect = life_.guard([this](int64_t page) { showPages(page); });
    f.onHide = life_.guard([this] {
      pagesHidden_ = true;
      rebuild();
    });
    f.onClose = ask(channel::kShellClose);
    f.onMaximize = ask(channel::kDialogFrameMaximize);
    return placedAt(inView(*at), tk::make<PageBackdrop>(std::move(f)), textKey("dialogFrame.pageStrip"));
  }

  // A pop whose target no trail leads to any more (its dialogs went, or it
  // is a page) ends after this frame, unless a new one began meanwhile.
  void settlePopTarget(const DialogFrame& frame) {
    // sets() serves as a stamp: it is read now and compared after the frame, so a pop begun in
    // between survives. The clearing waits that long because this runs in the middle of layout.
    DialogFramePopTarget& pop = DialogFramePopTarget::instance();
    if (!pop.value() || frame.walksTo(pop.value()->target)) return;
    tk::WidgetsBinding::instance().addPostFrameCallback(life_.guard([sets = pop.sets()](tk::Micros) {
      DialogFramePopTarget& now = DialogFramePopTarget::instance();
      if (now.sets() == sets) now.set(std::nullopt);
    }));
  }

  std::vector<std::shared_ptr<VShell>> drawnShells() const {
    std::vector<std::shared_ptr<VShell>> drawn;
    if (!display_->shells) return drawn;
    const std::set<int64_t> windowed = windowedShellIds();
    for (const auto& shell : *display_->shells) {
      if (shell && shell->visible != false && windowed.count(shell->id) == 0) drawn.push_back(shell);
    }
    return drawn;
  }

  tk::WidgetPtr layout(const std::vector<std::shared_ptr<VShell>>& shells, const tk::BoxConstraints& constraints,
                       tk::BuildContext& context);

  // ---- keys ----

  void forwardKeyToSwt(const tk::KeyEvent& event) {
    // Keys typed while a menu opens wait for it (OpenMenus plays them).
    OpenMenus& menus = OpenMenus::instance();
    if (menus.holding()) {
      MenuKeyTrace::log([&] { return MenuKeyTrace::key(event) + " held for the opening menu"; });
      menus.hold(event);
      return;
    }
    // Notes how many traversals had begun when the key came in; forwardBehindTraversals waits for
    // just those.
    traversalMarks_[event.serial] = TraversalOrder::instance().begunTraversals();
    // Asked now, because the popup may be gone by the time forwardKey runs; the mark becomes doit
    // = false there.
    if (event.type == tk::KeyEventType::down && key_forwarding::openPopupClosesOnKey(event)) {
      escapeMarks_.insert(event.serial);
    }
    forwardUnheldKey(event);
  }

  void forwardUnheldKey(const tk::KeyEvent& event) {
    // Keys still waiting from an earlier turn must go out before this one, even if their frame has
    // not come yet.
    if (afterMenusFlushDue_) forwardKeysAfterMenus();
    const bool menuOpen = OpenMenus::instance().any();
    if (event.type != tk::KeyEventType::up && menuOpen) {
      MenuKeyTrace::log([&] { return MenuKeyTrace::key(event) + " left to the open menu"; });
      forget(event);  // the open menu takes it through the focus tree
      return;
    }
    // A release while a menu is open may be meant for the menu, so it waits a frame: if a menu is
    // still open then, it is dropped, otherwise it is sent. Other keys to be sent meanwhile queue
    // behind it to keep the order.
    const bool menuMayTakeIt = event.type == tk::KeyEventType::up && menuOpen;
    if (!menuMayTakeIt && keysAfterMenus_.empty()) {
      forwardBehindTraversals(event);
      return;
    }
    MenuKeyTrace::log([&] { return MenuKeyTrace::key(event) + " waits a frame for the menus"; });
    keysAfterMenus_.push_back({event, menuMayTakeIt});
    if (keysAfterMenus_.size() != 1) return;
    afterMenusFlushDue_ = false;
    // The microtask runs once the current event is handled, and from then on the next key may
    // flush the queue without waiting for the frame.
    tk::Loop::current().scheduleMicrotask(life_.guard([this] {
      if (!keysAfterMenus_.empty()) afterMenusFlushDue_ = true;
    }));
    tk::WidgetsBinding& binding = tk::WidgetsBinding::instance();
    binding.addPostFrameCallback(life_.guard([this](tk::Micros) { forwardKeysAfterMenus(); }));
    binding.scheduleFrame();
  }

  void forwardKeysAfterMenus() {
    // Swapped out first, so that keys queued while these are forwarded form a new batch instead of
    // changing the vector under the loop.
    std::vector<AfterMenus> queued;
    queued.swap(keysAfterMenus_);
    afterMenusFlushDue_ = false;
    for (const AfterMenus& entry : queued) {
      if (!mounted() || (entry.menuMayTakeIt && OpenMenus::instance().any())) {
        MenuKeyTrace::log([&] { return MenuKeyTrace::key(entry.event) + " dropped: a menu is still open"; });
        forget(entry.event);
        continue;
      }
      MenuKeyTrace::log([&] { return MenuKeyTrace::key(entry.event) + " sent to Java after the menus"; });
      forwardBehindTraversals(entry.event);
    }
  }

  // Sends a key at once or parks it until the traversals begun before it have settled, so the host
  // does not see it ahead of them. A key with stamp 5 waits while 4 are settled; with 5 settled
  // and nothing parked it goes straight on.
  void forwardBehindTraversals(const tk::KeyEvent& event) {
    TraversalOrder& order = TraversalOrder::instance();
    const auto mark = traversalMarks_.find(event.serial);
    // Keys that were held for an opening menu have no mark and take the present count.
    const int64_t stamp = mark != traversalMarks_.end() ? mark->second : order.begunTraversals();
    KeyEditOrder& edits = KeyEditOrder::instance();
    // A key that types a character into a focused editor does not wait for traversals. The
    // physical key is remembered from the press so that its release goes the same way, even if the
    // editor has lost focus by then.
    if (event.type == tk::KeyEventType::down && edits.editorFocused()) {
      const VEvent probe = key_mapping::mapNewKeyEventToSwt(event);
      if (KeyEditOrder::typesCharacter(probe.character.value_or(0))) typedKeys_.insert(event.physicalKey);
    }
    // Read before the release erases the entry; the other way round the release would count as
    // untyped.
    const bool typed = typedKeys_.count(event.physicalKey) != 0;
    if (event.type == tk::KeyEventType::up) typedKeys_.erase(event.physicalKey);
    // Once one key is parked the untyped ones after it are parked too, else they would overtake
    // it.
    if (!typed && (keysBehindTraversals_ > 0 || order.settledTraversals() < stamp)) {
      ++keysBehindTraversals_;
      const VEvent mapped = key_mapping::mapNewKeyEventToSwt(event);
      order.after(stamp, life_.guard([this, event, mapped] {
        --keysBehindTraversals_;
        if (mounted()) {
          forwardKey(event, mapped);
        } else {
          forget(event);
        }
      }));
      return;
    }
    forwardKey(event, std::nullopt);
  }

  void forwardKey(const tk::KeyEvent& event, const std::optional<VEvent>& mapped) {
    const bool escapes = escapeMarks_.count(event.serial) != 0;
    forget(event);
    if (SwingIslandFocus::instance().any()) return;  // the island's own window takes the keys
    if (key_forwarding::openListClaimsKey(event)) return;
    PendingMove::flush();
    // The menu key's press goes out on a channel of its own with an empty event, not as a
    // key-down; its release takes the ordinary way below.
    if (event.type == tk::KeyEventType::down && event.logicalKey == tk::LogicalKeyboardKey::contextMenu) {
      VintraCommService::sendTo(kDisplayType, id_, channel::kMenuKey, VEvent{});
      OpenMenus::instance().holdForKeyboardTrigger();  // the host may open a menu at once
      return;
    }
    VEvent ev = mapped ? *mapped : key_mapping::mapNewKeyEventToSwt(event);
    // A key with neither a code nor a character would tell the host nothing, so no event goes out.
    if (ev.keyCode.value_or(0) == 0 && ev.character.value_or(0) == 0) return;
    const int64_t id = id_;
    KeyEditOrder& edits = KeyEditOrder::instance();
    if (event.type == tk::KeyEventType::up) {
      edits.forward([id, ev] { VintraCommService::sendTo(kDisplayType, id, channel::kKeyKeyUp, ev); }, false);
      return;
    }
    if (escapes) ev.doit = false;
    edits.forward([id, ev] { VintraCommService::sendTo(kDisplayType, id, channel::kKeyKeyDown, ev); },
                  edits.awaitsField(ev.character.value_or(0)));
    // Shift+F10 also reaches the host as a plain key-down. The hold comes after it, as for the
    // menu key, to catch keys typed while a menu opens.
    if (event.logicalKey == tk::LogicalKeyboardKey::f10 && tk::HardwareKeyboard::instance().isShiftPressed())
      OpenMenus::instance().holdForKeyboardTrigger();
  }

  // Called wherever a key is sent, dropped or left to a menu; without it both containers would
  // grow with the keys typed.
  void forget(const tk::KeyEvent& event) {
    traversalMarks_.erase(event.serial);
    escapeMarks_.erase(event.serial);
  }

  struct AfterMenus {
    tk::KeyEvent event;
    bool menuMayTakeIt;
  };

  std::shared_ptr<VDisplay> display_;
  int64_t id_ = 0;
  int64_t holderKey_ = 0;
  std::vector<std::shared_ptr<VMenu>> popups_;
  TooltipShowings tooltipShowings_;
  std::unique_ptr<VetoGate> traverseGate_ = VetoGate::traverse();
  std::function<void()> displayHolderCancel_;
  std::function<void()> popupsHolderCancel_;
  Listener heldChange_;
  Listener shellChange_;
  std::set<int64_t> watchedShells_;
  tk::HardwareKeyboard::HandlerId keyHandler_ = 0;
  // Key routing.
  std::unordered_map<std::uint64_t, int64_t> traversalMarks_;
  std::set<std::uint64_t> escapeMarks_;
  std::set<tk::PhysicalKeyboardKey> typedKeys_;
  int64_t keysBehindTraversals_ = 0;
  std::vector<AfterMenus> keysAfterMenus_;
  bool afterMenusFlushDue_ = false;
  // Layout.
  std::map<int64_t, bool> mainShellMemo_;
  LeavingShells leavingShells_;
  std::set<int64_t> drawnShellIds_;
  // The dialog frame's pages: the one the user chose, whether all are put
  // away, and those of the last build.
  std::optional<int64_t> selectedPage_;
  bool pagesHidden_ = false;
  std::set<int64_t> metPages_;
  bool initialized_ = false;
  tk::Lifetime life_;
};

tk::WidgetPtr DisplaySwtState::build(tk::BuildContext& /*context*/) {
  BootTrace::markOnce("display.firstBuild");
  const std::vector<std::shared_ptr<VShell>> shells = drawnShells();
  drawnShellIds_.clear();
  for (const auto& shell : shells) drawnShellIds_.insert(shell->id);
  // The same root with or without shells, so that the first shell does not
  // replace the whole subtree (and the focus scope in it).
  if (!shells.empty()) BootTrace::markOnce("display.firstShellBuild");
  // Forgets shells that are no longer drawn, so one that comes back is judged anew against the
  // view size of that moment.
  std::erase_if(mainShellMemo_, [&](const auto& entry) { return drawnShellIds_.count(entry.first) == 0; });
  // The open dialog cards over everything of the Display, the toasts over them.
  // Menus and control tooltips open in the overlay over the shells.
  return tk::make<ToastOverlay>(tk::make<DialogLayer>(tk::make<TraversalVetoScope>(
      traverseGate_.get(), tk::make<ControlOverlay>(tk::make<tk::LayoutBuilder>(
                               [this, shells](tk::BuildContext& context, const tk::BoxConstraints& constraints) {
                                 return layout(shells, constraints, context);
                               })))));
}

tk::WidgetPtr DisplaySwtState::layout(const std::vector<std::shared_ptr<VShell>>& shells,
                                      const tk::BoxConstraints& constraints, tk::BuildContext& context) {
  using namespace display_layout;
  if (shells.empty()) return tk::make<tk::SizedBox>(0.0, 0.0);  // keys and the clipboard still work
  const int64_t maxWidth = viewSide(constraints.maxWidth);
  const int64_t maxHeight = viewSide(constraints.maxHeight);

  // A mainShellId counts only if that shell is among the drawn ones; otherwise the size rules
  // below decide.
  std::optional<int64_t> named;
  if (display_->mainShellId && *display_->mainShellId != 0) {
    for (const auto& shell : shells) {
      if (shell->id == *display_->mainShellId) named = shell->id;
    }
  }
  std::vector<std::shared_ptr<VShell>> mains, others;
  std::shared_ptr<VShell> candidate;
  int64_t candidateArea = -1;
  for (const auto& shell : shells) {
    bool main = false;
    if (named) {
      main = shell->id == *named;
    } else if (shell->bounds && shell->bounds->width > 0 && shell->bounds->height > 0) {
      // The verdict is kept as long as the shell is drawn, so resizing the view does not turn a
      // main shell into a floating one or back.
      const auto memo = mainShellMemo_.find(shell->id);
      main = memo != mainShellMemo_.end() ? memo->second
                                          : (mainShellMemo_[shell->id] = isMainShell(*shell, maxWidth, maxHeight));
    }
    if (main) {
      mains.push_back(shell);
      continue;
    }
    others.push_back(shell);
    if (!named && qualifiesAsLoneMain(*shell, maxWidth, maxHeight)) {
      const auto& b = shell->bounds;
      // Sides are at most 2^31 in practice; the product is kept in range.
      const int64_t area = b && b->width >= 1 && b->height >= 1
                               ? std::min<int64_t>(b->width, 1 << 30) * std::min<int64_t>(b->height, 1 << 30)
                               : 0;
      if (area > candidateArea) {
        candidate = shell;
        candidateArea = area;
      }
    }
  }
  if (mains.empty() && candidate) {
    std::erase(others, candidate);
    mains.push_back(candidate);
  }
  // This writes into the shell models themselves: a main shell takes the size of the view,
  // whatever size the host gave it, while x and y stay and give the origin below.
  for (const auto& shell : mains) {
    if (shell->bounds) {
      shell->bounds->width = maxWidth;
      shell->bounds->height = maxHeight;
    }
  }
  // Host coordinates less the first main shell's position are view coordinates: with that shell at
  // x 100, a page whose left is 340 is drawn at 240.
  double originX = 0, originY = 0;
  if (!mains.empty() && mains.front()->bounds) {
    originX = static_cast<double>(mains.front()->bounds->x);
    originY = static_cast<double>(mains.front()->bounds->y);
  }
  const std::u16string title = mains.empty() ? std::u16string() : mains.front()->text.value_or(u"");
  const std::optional<int64_t> mainId = mains.empty() ? std::nullopt : std::optional<int64_t>(mains.front()->id);
  // Set after the frame and only when something changed, so that listeners are not told of it in
  // the middle of layout.
  if (title != csdWindowTitle().value() || mainId != csdMainShellId().value()) {
    tk::WidgetsBinding::instance().addPostFrameCallback([title, mainId](tk::Micros) {
      csdWindowTitle().setValue(title);
      csdMainShellId().setValue(mainId);
    });
  }

  const bool modernDialogs = getConfigFlags()->modern_dialogs.value_or(false);
  // Removed notification cards stay for their exit.
  others = leavingShells_.withLeaving(notificationSlideOut(context), others, life_.guard([this] { rebuild(); }));
  // Has to come before DialogFrame::of, which takes the pagesHidden_ and selectedPage_ that this
  // call may change.
  notePages(others, modernDialogs);
  const DialogFrame frame = DialogFrame::of(others, modernDialogs, pagesHidden_, selectedPage_);
  settlePopTarget(frame);
  const auto inView = [&](const FramePage& page) {
    return tk::Rect::fromLTRB(page.left - originX, page.top - originY, page.right - originX, page.bottom - originY);
  };
  std::vector<std::shared_ptr<VShell>> pageShells, floatingShells;
  for (const auto& shell : others) {
    (modernDialogs && DialogFrame::isPage(*shell) ? pageShells : floatingShells).push_back(shell);
  }
  const std::map<int64_t, size_t> scrimmed = scrimOwners(floatingShells, frame, modernDialogs);
  tk::Color scrim = 0x52000000;
  if (const auto theme = Theme::maybeOf(context)) {
    if (const auto* record = theme->extensions.get<DisplayThemeExtension>()) scrim = record->scrimColor;
  }

  const tk::BoxConstraints area =
      tk::BoxConstraints::tight(tk::Size{static_cast<double>(maxWidth), static_cast<double>(maxHeight)});
  // Each shell lies in a layer of its own, so that moving it repaints and
  // damages only where it was and where it is, not the whole view.
  const auto floating = [&](const std::shared_ptr<VShell>& shell, std::optional<tk::Rect> centreIn) {
    return filling(textKey("shell:" + std::to_string(shell->id)),
                   tk::make<tk::RepaintBoundary>(tk::make<FloatingShellChromeScope>(
                       area, display_->activeShellId, frame.isHidden(shell->id), frame.crumbsOf(shell->id), centreIn,
                       leavingShells_.isLeaving(shell->id), mapWidgetFromValue(shell))));
  };
  // Order here is stacking order, from the bottom: main shells, page strip, page shells, the
  // return chip, popups, floating shells with their scrims, tooltips.
  std::vector<tk::WidgetPtr> children;
  for (const auto& shell : mains) {
    children.push_back(filling(textKey("shell:" + std::to_string(shell->id)),
                               tk::make<tk::RepaintBoundary>(mapWidgetFromValue(shell))));
  }
  // The page area lies under the page shells.
  if (!frame.pages().empty() && !pagesHidden_) children.push_back(pageBackdrop(frame, others, inView));
  for (const auto& shell : pageShells) children.push_back(floating(shell, std::nullopt));
  if (!frame.pages().empty() && pagesHidden_) {
    children.push_back(filling(textKey("dialogFrame.returnChip"),
                               tk::make<PageReturnChip>(inView(frame.pages().back()), frame.pages(),
                                                        life_.guard([this] { showPages(std::nullopt); }))));
  }
  for (const auto& popup : popups_) {
    if (popup) children.push_back(filling(textKey("popup:" + std::to_string(popup->id)), mapWidgetFromValue(popup)));
  }
  for (size_t i = 0; i < floatingShells.size(); ++i) {
    const auto& shell = floatingShells[i];
    // Each layer is keyed apart from its siblings, named inside.
    if (pausesInput(*shell, modernDialogs)) {
      // Takes the pointer for what lies under it and shows the progress cursor; the shell added
      // after it lies above and still gets its input.
      children.push_back(
          filling(textKey("inputPaused:" + std::to_string(shell->id)),
                  tk::make<tk::MouseRegion>(
                      tk::MouseRegion::Callbacks{},
                      tk::make<tk::Listener>(tk::Listener::Callbacks{}, nullptr, tk::HitTestBehavior::opaque),
                      tk::SystemMouseCursor::progress, true, textKey("dialogFrame.inputPaused"))));
    }
    // A dialog of a page dims that page only, and is centred in it.
    const FramePage* owner = frame.ownerOf(shell->id);
    const int64_t ownerId = owner != nullptr ? owner->id : 0;
    // The scrim goes in right before the last modal shell of its owner, so earlier dialogs of that
    // owner are dimmed too.
    if (const auto last = scrimmed.find(ownerId); last != scrimmed.end() && last->second == i) {
      tk::WidgetPtr dim = tk::make<tk::ColoredBox>(scrim, nullptr, textKey("dialogFrame.scrim"));
      const tk::KeyPtr key = textKey("scrim:" + std::to_string(ownerId));
      children.push_back(owner != nullptr ? placedAt(inView(*owner), std::move(dim), key)
                                          : filling(key, std::move(dim)));
    }
    children.push_back(floating(shell, owner != nullptr ? std::optional<tk::Rect>(inView(*owner)) : std::nullopt));
  }
  if (display_->tooltips) {
    for (const auto& tip : *display_->tooltips) {
      if (!tip) continue;
      // The showing count is part of the key, so a tooltip shown anew gets a fresh widget:
      // "tooltip:12:2" after "tooltip:12:1".
      const std::string key = "tooltip:" + std::to_string(tip->id) + ":" + std::to_string(tooltipShowings_.of(tip->id));
      children.push_back(filling(textKey(key), mapWidgetFromValue(tip)));
    }
  }
  return tk::make<WindowOriginScope>(
      tk::Offset{originX, originY},
      tk::make<tk::SizedBox>(static_cast<double>(maxWidth), static_cast<double>(maxHeight),
                             tk::make<tk::Stack>(std::move(children))));
}

}  // namespace

void registerDisplayOps() {
  VintraCommService::onWidgetOp(kDisplayType, channel::kClipboardWrite, writeClipboard);
  VintraCommService::onWidgetOp(kDisplayType, channel::kClipboardRead, readClipboard);
}

// The gate belongs to the root's state, so the pointer is good only while that root stays mounted;
// null when there is none.
VetoGate* displayTraverseGate(int64_t displayId) {
  const auto it = roots().live.find(displayId);
  return it == roots().live.end() ? nullptr : it->second->traverseGate();
}

namespace display_layout {

int64_t viewSide(double side) {
  // NaN has to be caught before the cast, which is undefined for it. Unbounded constraints end at
  // kMaxSide, and fractions are cut: 799.9 gives 799.
  if (std::isnan(side) || side <= 0) return 0;
  return static_cast<int64_t>(std::min(side, kMaxSide));
}

bool isModal(const VShell& shell) { return (shell.style & kModalMask) != 0; }

// At least 80 percent of the view in both directions, rounded: in a view of 1280 by 800 that is
// 1024 by 640. A modal shell never qualifies.
bool fillsViewport(const VShell& shell, int64_t maxWidth, int64_t maxHeight) {
  if (!shell.bounds || isModal(shell)) return false;
  return shell.bounds->width >= std::llround(static_cast<double>(maxWidth) * 0.8) &&
         shell.bounds->height >= std::llround(static_cast<double>(maxHeight) * 0.8);
}

bool isMainShell(const VShell& shell, int64_t maxWidth, int64_t maxHeight) {
  const auto& b = shell.bounds;
  if (!b || b->x != 0 || b->y != 0) return false;
  // This size at the origin counts as main whatever the size of the view, and for a modal shell
  // too.
  if (b->width == 1024 && b->height == 768) return true;
  if (fillsViewport(shell, maxWidth, maxHeight)) return true;
  if (isModal(shell)) return false;
  return b->width == maxWidth && b->height == maxHeight;
}

// Looser than isMainShell, for the case that no shell passed that: a large one may lie anywhere,
// and a resizable non-modal one at the origin qualifies while it has no size yet.
bool qualifiesAsLoneMain(const VShell& shell, int64_t maxWidth, int64_t maxHeight) {
  if (fillsViewport(shell, maxWidth, maxHeight)) return true;
  const auto& b = shell.bounds;
  if (!b) return false;
  if (b->width > 0 && b->height > 0) return false;
  return !isModal(shell) && (shell.style & kResize) != 0 && b->x == 0 && b->y == 0;
}

}  // namespace display_layout

DisplaySwt::DisplaySwt(std::shared_ptr<VDisplay> value, tk::KeyPtr key)
    : tk::StatefulWidget(std::move(key)), value_(std::move(value)) {
  // Refused here because initState uses the model without a null check.
  if (!value_) throw tk::ArgumentError("DisplaySwt needs a display model");
}

std::unique_ptr<tk::State> DisplaySwt::createState() const { return std::make_unique<DisplaySwtState>(); }

}  // namespace kestrel
