/*
 * Lets the user browse the host's directories and sends the choice back as one text. The show
 * functions turn a host model into settings, and showChooser puts a card with its own overlay on
 * the dialog routes. The screen's state asks a FileChooser for listings and redraws from each
 * reply. Replies are matched to requests by order alone, and the screen shows only the reply to
 * its newest request. Accepting or cancelling ends the chooser once: waiting requests are dropped,
 * the card goes and the answer is sent.
 */
#include "kestrel/src/dialogs/filedialog_tessel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/dialogs/dialog_button.h"
#include "kestrel/src/dialogs/dialog_tessel.h"
#include "kestrel/src/dialogs/dialog_text_field.h"
#include "kestrel/src/dialogs/hover_tip.h"
#include "kestrel/src/images/icon_map.h"
#include "kestrel/src/images/quiet_animations.h"
#include "kestrel/src/scrolling/scroll_bar_painter.h"
#include "kestrel/src/theme/records/combo_theme_extension.h"
#include "kestrel/src/theme/records/filedialog_theme_extension.h"
#include "kestrel/src/theme/records/list_theme_extension.h"
#include "kestrel/src/tooltips/control_tooltip.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/log.h"
#include "toolkit/foundation/loop.h"
#include "toolkit/foundation/utf.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"
#include "toolkit/widgets/pointer_widgets.h"

namespace kestrel {

// ---------------------------------------------------------------- protocol

namespace {

// Gives null for an absent or null entry, so the caller keeps its default, and throws for an entry
// of another type. The pointer aims into the map and must not outlive it.
const std::u16string* textAt(const TaggedValue& map, std::string_view key) {
  const TaggedValue* v = map.find(key);
  if (v == nullptr || v->isNull()) return nullptr;
  if (!v->isText()) throw tk::FormatError("navigate reply: \"" + std::string(key) + "\" is not a text");
  return &v->asText();
}

// More lenient than textAt: a missing entry or one that is not a list gives an empty result, and
// entries that are not texts are skipped, so a list of "a", 5, "b" gives "a", "b".
std::vector<std::u16string> stringsAt(const TaggedValue& map, std::string_view key) {
  std::vector<std::u16string> out;
  const TaggedValue* v = map.find(key);
  if (v == nullptr || !v->isList()) return out;
  for (const auto& entry : v->asList()) {
    if (entry.isText()) out.push_back(entry.asText());
  }
  return out;
}

}  // namespace

// A body that is not a map gives a listing with its default values, and so does each missing key
// for its own field. A text or truth value of the wrong type throws instead.
ServerListing ServerListing::fromValue(const TaggedValue& body) {
  ServerListing listing;
  if (!body.isMap()) return listing;
  if (const auto* path = textAt(body, "path")) listing.path = *path;
  if (const auto* parent = textAt(body, "parent")) listing.parent = *parent;
  if (const auto* separator = textAt(body, "separator")) listing.separator = *separator;
  listing.roots = stringsAt(body, "roots");
  listing.dirs = stringsAt(body, "dirs");
  listing.files = stringsAt(body, "files");
  if (const TaggedValue* created = body.find("created"); created != nullptr && !created->isNull()) {
    if (!created->isBool()) throw tk::FormatError("navigate reply: \"created\" is not a truth value");
    listing.created = created->asBool();
  }
  return listing;
}

// Writes the filter index, the path and then each name, every one closed by a NUL. Index 1, path
// /tmp and name a.txt give "1", NUL, "/tmp", NUL, "a.txt", NUL. Without names the text ends after
// the path's NUL. A NUL inside a name would read as two names, so callers test typed names with
// isChoiceName first.
std::u16string encodeChoice(int64_t filterIndex, std::u16string_view path, const std::vector<std::u16string>& names) {
  std::u16string out = tk::utf8ToUtf16(std::to_string(filterIndex));
  out.push_back(u'\0');
  out.append(path);
  out.push_back(u'\0');
  for (const auto& name : names) {
    out.append(name);
    out.push_back(u'\0');
  }
  return out;
}

// Adds the extension of the chosen filter to a name that has no dot. Name "report" with filter
// "*.txt;*.log" takes the first pattern, "*.txt", cuts it at its last dot and gives "report.txt".
// The pattern "*.tar.gz" adds only ".gz". A name such as "report.md" or ".profile" already has a
// dot and stays as it is.
std::u16string saveNameWithExtension(const std::u16string& name, const std::vector<std::u16string>& extensions,
                                     int64_t index) {
  if (name.empty() || name.find(u'.') != std::u16string::npos || extensions.empty()) return name;
  // The list is not empty here, so the upper bound is at least 0. With three filters, index 7
  // becomes 2 and index -1 becomes 0.
  const auto at = static_cast<std::size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(extensions.size()) - 1));
  const std::u16string pattern =
      trimmedDialogText(std::u16string_view(extensions[at]).substr(0, extensions[at].find(u';')));
  const auto dot = pattern.rfind(u'.');
  if (dot == std::u16string::npos) return name;
  const std::u16string suffix = pattern.substr(dot);
  // A suffix that is itself a pattern names no single extension: "*.*", "*.htm?" and "*.[ch]"
  // leave the name unchanged.
  const bool wild = suffix.find_first_of(u"*?") != std::u16string::npos;
  const bool set = suffix.find(u'[') != std::u16string::npos && suffix.find(u']') != std::u16string::npos;
  if (wild || set) return name;
  return name + suffix;
}

// NUL is the separator in encodeChoice, so a name that holds one cannot be sent as a single name.
bool isChoiceName(std::u16string_view name) { return name.find(u'\0') == std::u16string_view::npos; }

FileChooser::FileChooser(int64_t wireType, int64_t dialogId) : wireType_(wireType), dialogId_(dialogId) {
  // The handler outlives the chooser on purpose: a reply owed to an ended
  // chooser must be dropped here, not kept by the transport for the next
  // chooser on this address. A later chooser's handler replaces it.
  VintraCommService::on(wireType_, dialogId_, kNavigateChannel, [queue = queue_](const TaggedValue& body) {
    if (queue->ended || queue->pending.empty()) {
      tk::logLine("[FileDialog] a navigate reply came while no request waits for it; dropped");
      return;
    }
    // The reply is not read for any request id, so the oldest waiting request gets it. The slot
    // leaves the queue before it completes, so a listener that asks again at once finds the queue
    // already moved on.
    auto slot = std::move(queue->pending.front());
    queue->pending.pop_front();
    slot.complete(ServerListing::fromValue(body));
  });
}

// The registered handler shares queue_ and not the chooser itself, so setting the flag here is
// what makes it drop later replies. After finish both steps find nothing left to do.
FileChooser::~FileChooser() {
  queue_->ended = true;
  abandonPending();
}

void FileChooser::abandonPending() {
  // Requests the host never answered let go of what waits on them (which
  // holds their own futures); a late reply finds nothing pending and drops.
  for (auto& slot : queue_->pending) slot.abandon();
  queue_->pending.clear();
}

// Both kinds of request go through here and share one queue, which keeps the order of slots equal
// to the order of sends. That order is the only link between a request and its reply.
tk::Future<ServerListing> FileChooser::ask(const std::u16string& request) {
  tk::Completer<ServerListing> slot;
  auto future = slot.future();
  // Queued before the send, so that a reply finds its slot however early it comes. The future was
  // taken first because the move hands the completer over to the queue.
  queue_->pending.push_back(std::move(slot));
  VintraCommService::sendTo(wireType_, dialogId_, kNavigateRequestChannel, request);
  return future;
}

// A path with no name after it asks for a listing. The filter index goes along, as the filtering
// is not done on this side.
tk::Future<ServerListing> FileChooser::list(std::u16string_view path, int64_t filterIndex) {
  return ask(encodeChoice(filterIndex, path, {}));
}

tk::Future<ServerListing> FileChooser::createFolder(std::u16string_view path, std::u16string_view name,
                                                    int64_t filterIndex) {
  // Uses the same channel and form as list; the one name after the path is what makes it a request
  // to create a folder. Its reply is again a listing, with the created flag telling the outcome.
  return ask(encodeChoice(filterIndex, path, {std::u16string(name)}));
}

// Only the first call has an effect, so a second press or a late prompt answer sends nothing more.
// The route must have been set before, since answerDialog removes the card by it.
void FileChooser::finish(const std::optional<std::u16string>& result) {
  if (queue_->ended) return;
  // Set before the waiting requests are let go, so that whatever runs from there already sees an
  // ended chooser.
  queue_->ended = true;
  abandonPending();
  answerDialog(route_, wireType_, dialogId_, result.value_or(u""));
}

// ---------------------------------------------------------------- screen

namespace {

tk::KeyPtr keyed(const std::string& name) { return tk::make<tk::ValueKey<std::string>>(name); }

// A face built for the pointer being over it or not.
class HoverFace final : public tk::StatefulWidget {
 public:
  explicit HoverFace(std::function<tk::WidgetPtr(bool hovered)> build) : build(std::move(build)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::function<tk::WidgetPtr(bool hovered)> build;
};

// Holds the hover flag for one face, so a pointer that moves over the list rebuilds the faces it
// enters and leaves and not the whole chooser.
class HoverFaceState final : public tk::StateOf<HoverFace> {
 public:
  tk::WidgetPtr build(tk::BuildContext&) override {
    tk::MouseRegion::Callbacks region;
    region.onEnter = [this](const tk::PointerEvent&) { setState([this] { hovered_ = true; }); };
    region.onExit = [this](const tk::PointerEvent&) { setState([this] { hovered_ = false; }); };
    return tk::make<tk::MouseRegion>(region, widget().build(hovered_), std::nullopt, false);
  }

 private:
  bool hovered_ = false;
};

std::unique_ptr<tk::State> HoverFace::createState() const { return std::make_unique<HoverFaceState>(); }

// What the screen works with. The chooser is shared because the overwrite prompt keeps it too
// while it waits for its answer.
struct ChooserContent {
  ChooserSettings settings;
  std::shared_ptr<FileChooser> chooser;
};

// A prompt over the chooser: an optional title, a message or content, and
// the trailing buttons.
tk::WidgetPtr promptFrame(const FileDialogThemeExtension& theme, const std::optional<std::u16string>& title,
                          tk::WidgetPtr content, std::vector<tk::WidgetPtr> leading,
                          std::vector<tk::WidgetPtr> trailing, double width, tk::KeyPtr key = nullptr) {
  std::vector<tk::WidgetPtr> column;
  if (title) {
    column.push_back(tk::make<tk::Text>(*title, theme.titleStyle));
    column.push_back(tk::make<tk::SizedBox>(std::nullopt, 12.0));
  }
  column.push_back(std::move(content));
  column.push_back(tk::make<tk::SizedBox>(std::nullopt, 20.0));
  std::vector<tk::WidgetPtr> buttons = std::move(leading);
  // The expanding spacer takes the free width, which holds the leading buttons at the left edge
  // and the trailing ones at the right. Leading "New Folder" with trailing "Cancel" and "Open"
  // gives New Folder, spacer, Cancel, a gap of 8, Open.
  buttons.push_back(tk::make<tk::Expanded>(tk::SizedBox::shrink()));
  for (std::size_t i = 0; i < trailing.size(); ++i) {
    if (i > 0) buttons.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
    buttons.push_back(std::move(trailing[i]));
  }
  column.push_back(tk::make<tk::Row>(std::move(buttons)));
  return tk::make<tk::SizedBox>(width, std::nullopt,
                                dialogCard(theme.backgroundColor, theme.cornerRadius, theme.padding, std::move(column),
                                           tk::CrossAxisAlignment::stretch),
                                std::move(key));
}

// A one-button prompt with a message, pushed over the chooser.
void showMessagePrompt(const std::u16string& message, const std::string& key) {
  // The card needs its route id to remove itself, but push returns that id only once it has been
  // given the card. The closures therefore share this cell, which is filled as soon as push
  // returns. The other prompts below do the same.
  auto route = std::make_shared<int64_t>(0);
  auto close = [route] { DialogRoutes::instance().remove(*route); };
  *route = DialogRoutes::instance().push(
      tk::make<tk::Builder>([message, key, close](tk::BuildContext& context) {
        const auto theme = dialogTheme<FileDialogThemeExtension>(context, &buildFileDialogTheme);
        return promptFrame(*theme, std::nullopt, tk::make<tk::Text>(message, theme->messageStyle), {},
                           {tk::make<DialogButton>(u"OK", true, close, keyed(key + ".ok"))}, 320, keyed(key));
      }),
      close);
}

// The yes or no prompt before replacing a file; a press outside is a no.
void showOverwritePrompt(const std::u16string& name, std::function<void(bool)> answer) {
  auto route = std::make_shared<int64_t>(0);
  // Every way out of the prompt passes here: both buttons and the press on the barrier. The prompt
  // is removed before the answer runs, so an answer that ends the chooser does not leave this card
  // above it.
  auto done = [route, answer](bool yes) {
    DialogRoutes::instance().remove(*route);
    answer(yes);
  };
  *route = DialogRoutes::instance().push(
      tk::make<tk::Builder>([name, done](tk::BuildContext& context) {
        const auto theme = dialogTheme<FileDialogThemeExtension>(context, &buildFileDialogTheme);
        return promptFrame(
            *theme, std::nullopt,
            tk::make<tk::Text>(name + u" already exists. Do you want to replace it?", theme->messageStyle), {},
            {tk::make<DialogButton>(
                 u"Cancel", false, [done] { done(false); }, keyed("fileDialog.overwrite.cancel")),
             tk::make<DialogButton>(
                 u"Replace", true, [done] { done(true); }, keyed("fileDialog.overwrite.replace"))},
            320);
      }),
      [done] { done(false); });
}

std::u16string trimmed(std::u16string_view text) { return trimmedDialogText(text); }

constexpr char16_t kRefusedName[] = u"A name cannot contain the NUL character.";

// The name prompt of a new folder; answers the trimmed name, or none.
class NewFolderPrompt final : public tk::StatefulWidget {
 public:
  explicit NewFolderPrompt(std::function<void(std::optional<std::u16string>)> answer) : answer_(std::move(answer)) {}
  const std::function<void(std::optional<std::u16string>)>& answer() const { return answer_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  std::function<void(std::optional<std::u16string>)> answer_;
};

// Keeps the typed text and rebuilds on each edit, so that the Create button is enabled only while
// the trimmed text is not empty.
class NewFolderPromptState final : public tk::StateOf<NewFolderPrompt> {
 public:
  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto theme = dialogTheme<FileDialogThemeExtension>(context, &buildFileDialogTheme);
    const bool ready = !trimmed(text_).empty();
    // Tests the text again because Enter reaches this through onSubmitted even while the button is
    // disabled. The name goes out trimmed: " docs " answers "docs".
    auto create = [this] {
      if (!trimmed(text_).empty()) widget().answer()(trimmed(text_));
    };
    DialogTextField::Options field;
    field.text = text_;
    field.autofocus = true;
    field.style = theme->messageStyle;
    // The stored text returns to the field as its option in the next build. It equals what the
    // field already holds, so the field is not reset.
    field.onChanged = [this](const std::u16string& t) { setState([&] { text_ = t; }); };
    field.onSubmitted = [create](const std::u16string&) { create(); };
    return promptFrame(
        *theme, u"New Folder", tk::make<DialogTextField>(field, keyed("fileDialog.newFolder.name")), {},
        {tk::make<DialogButton>(
             u"Cancel", false, [this] { widget().answer()(std::nullopt); }, keyed("fileDialog.newFolder.cancel")),
         tk::make<DialogButton>(u"Create", true, ready ? std::function<void()>(create) : nullptr,
                                keyed("fileDialog.newFolder.create"))},
        320);
  }

 private:
  // The name offered at the start, which Create accepts without any typing.
  std::u16string text_ = u"untitled folder";
};

std::unique_ptr<tk::State> NewFolderPrompt::createState() const { return std::make_unique<NewFolderPromptState>(); }

void showNewFolderPrompt(std::function<void(std::optional<std::u16string>)> answer) {
  auto route = std::make_shared<int64_t>(0);
  // Cancel and a press on the barrier both answer with no name, and the caller then does nothing.
  auto done = [route, answer](std::optional<std::u16string> name) {
    DialogRoutes::instance().remove(*route);
    answer(std::move(name));
  };
  *route = DialogRoutes::instance().push(tk::make<NewFolderPrompt>(done), [done] { done(std::nullopt); });
}

// A small list opened under its anchor in the chooser's own overlay; a
// press outside it closes it.
class ChooserPopup {
 public:
  ChooserPopup() = default;
  // The barrier's callback holds this object's address, and a copy would claim the same overlay
  // entry, so copying is ruled out.
  ChooserPopup(const ChooserPopup&) = delete;
  ChooserPopup& operator=(const ChooserPopup&) = delete;
  ~ChooserPopup() { close(); }

  // The panel gets the anchor's width; false without an overlay.
  bool open(tk::BuildContext& anchor, std::function<tk::WidgetPtr(double width)> panel) {
    // One object shows at most one list: opening again first takes out the list that is still
    // there.
    close();
    ControlOverlayState* overlay = ControlOverlayState::of(anchor);
    const auto* box = dynamic_cast<const tk::RenderBox*>(anchor.renderObject());
    const auto* area = overlay != nullptr ? overlay->context().renderObject() : nullptr;
    // Covers a missing overlay as well as an anchor that is not a box or is no longer attached.
    // Nothing is inserted in these cases.
    if (box == nullptr || area == nullptr || !box->attached()) return false;
    // The anchor's bottom left corner in global coordinates, mapped back into the overlay's own
    // below. An anchor at (100, 200) that is 30 high gives (100, 230); in an overlay whose origin
    // lies at (0, 50) the panel opens at (100, 180). If the overlay's transform has no inverse,
    // the global point is used as it is.
    const tk::Offset global = box->getTransformTo(nullptr).mapPoint({0, box->size().height});
    const auto inverse = area->getTransformTo(nullptr).invert();
    const tk::Offset at = inverse ? inverse->mapPoint(global) : global;
    tk::Listener::Callbacks barrier;
    barrier.onPointerDown = [this](const tk::PointerEvent&) { close(); };
    // The barrier is listed before the panel and so lies under it: a press on a row goes to the
    // panel, a press elsewhere closes the list. The barrier has no child to be hit, hence the
    // opaque behavior.
    std::vector<tk::WidgetPtr> layers{
        tk::Positioned::fill(tk::make<tk::Listener>(barrier, nullptr, tk::HitTestBehavior::opaque)),
        tk::Positioned::fill(tk::make<PointerTooltipLayout>(at, tk::Offset{0, 0}, 0.0, panel(box->size().width)))};
    entry_ = overlay->insert(tk::make<tk::Stack>(std::move(layers), tk::Alignment::topLeft(), tk::StackFit::expand));
    // Held weakly, as the overlay may go before this object does; close then only clears its own
    // record.
    overlay_ = overlay->weak_from_this();
    return true;
  }

  // The overlay leaves together with the chooser: nothing to take out.
  void forget() {
    entry_.reset();
    overlay_.reset();
  }

  // Does nothing when no list is open, so rows, barrier and destructor may each call it. The entry
  // is taken out only from an overlay that is still mounted, but the record is cleared in any
  // case.
  void close() {
    if (!entry_) return;
    if (const auto overlay = overlay_.lock(); overlay && overlay->mounted())
      static_cast<ControlOverlayState&>(*overlay).remove(*entry_);
    entry_.reset();
    overlay_.reset();
  }

 private:
  std::weak_ptr<tk::State> overlay_;
  // Set while a list is open. It is set and cleared together with overlay_.
  std::optional<int64_t> entry_;
};

// The colors and measures that differ between the roots list and the filter list, so that
// popupList can draw both.
struct PopupLook {
  tk::Color background, hover, text, selectedText;
  tk::TextStyle style;
  tk::EdgeInsets padding;
  double radius = 0;
  // None leaves the row as high as its padded label; the roots list sets 48, the filter list sets
  // nothing.
  std::optional<double> itemHeight;
};

// The rows of a pop-up list on its background; a chosen row runs its action.
tk::WidgetPtr popupList(const PopupLook& look, const std::vector<std::u16string>& labels,
                        std::optional<std::size_t> selected, double width, const std::string& keyPrefix,
                        std::function<void(std::size_t)> choose) {
  std::vector<tk::WidgetPtr> rows;
  tk::TextOptions oneLine;
  oneLine.maxLines = 1;
  oneLine.ellipsis = u"\u2026";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    tk::TextStyle style = look.style;
    // An empty selection equals no index, so the roots list, which passes none, draws all its rows
    // in the plain text color.
    style.color = selected == i ? look.selectedText : look.text;
    const auto label = tk::make<tk::Padding>(
        look.padding, tk::make<tk::Align>(tk::Alignment::centerLeft(), tk::make<tk::Text>(labels[i], style, oneLine)));
    // Takes copies of the label and the hover color because the face is built again on each hover
    // change, long after this function has returned. The label itself is built once and used in
    // both looks.
    auto face = [label, hover = look.hover](bool hovered) -> tk::WidgetPtr {
      tk::BoxDecoration box;
      if (hovered) box.color = hover;
      return tk::make<tk::DecoratedBox>(box, label);
    };
    tk::GestureDetector::Callbacks tap;
    // Reports only the position. The caller closes the list and looks up what stands at that
    // position.
    tap.onTap = [choose, i] { choose(i); };
    rows.push_back(tk::make<tk::GestureDetector>(
        tap, tk::make<tk::SizedBox>(std::nullopt, look.itemHeight, tk::make<HoverFace>(std::move(face))),
        tk::HitTestBehavior::opaque, tk::DragStartBehavior::start, keyed(keyPrefix + std::to_string(i))));
  }
  tk::RenderFlex::Config stacked;
  stacked.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
  stacked.mainAxisSize = tk::MainAxisSize::min;
  tk::BoxDecoration panel;
  panel.color = look.background;
  panel.borderRadius = tk::BorderRadius::circular(look.radius);
  panel.boxShadow.push_back(tk::BoxShadow{tk::Color(0x40000000), {0, 2}, 6, 0});
  return tk::make<tk::SizedBox>(
      width, std::nullopt,
      tk::make<tk::DecoratedBox>(
          panel, tk::make<tk::Padding>(tk::EdgeInsets{0, 4, 0, 4}, tk::make<tk::Column>(std::move(rows), stacked))));
}

class ChooserScreen final : public tk::StatefulWidget {
 public:
  explicit ChooserScreen(ChooserContent content) : content_(std::move(content)) {}
  const ChooserContent& content() const { return content_; }
  std::unique_ptr<tk::State> createState() const override;

 private:
  ChooserContent content_;
};

// Browsing state of one card. Until the first reply there is no listing, and the methods that act
// on the current directory return early then. The host's reply is the only source of a listing:
// nothing here edits one locally.
class ChooserScreenState final : public tk::StateOf<ChooserScreen> {
 public:
  void initState() override {
    const auto& s = settings();
    // The order of these steps matters: the start name and the first request both use the filter
    // index. An index of 5 with two filters becomes 1, and without filters it is 0.
    filterIndex_ = s.filterExtensions.empty()
                       ? 0
                       : std::clamp<int64_t>(s.filterIndex, 0, static_cast<int64_t>(s.filterExtensions.size()) - 1);
    name_ =
        s.mode == ChooserMode::save ? saveNameWithExtension(s.fileName, s.filterExtensions, filterIndex_) : s.fileName;
    go(s.initialPath);
  }

  void dispose() override {
    // With their records cleared here, the popups' destructors, which call close, find no entry to
    // take out.
    filterMenu_.forget();
    rootsMenu_.forget();
  }

  tk::WidgetPtr build(tk::BuildContext& context) override {
    const auto theme = dialogTheme<FileDialogThemeExtension>(context, &buildFileDialogTheme);
    // Must be set before the listing and the navigation row are built, since row, listingBox and
    // rootsButton read list_ without a test.
    list_ = dialogTheme<ListThemeExtension>(context, &buildListTheme);
    const auto& s = settings();
    std::vector<tk::WidgetPtr> content;
    if (!s.message.empty()) {
      content.push_back(tk::make<tk::Text>(s.message, theme->messageStyle));
      content.push_back(tk::make<tk::SizedBox>(std::nullopt, 8.0));
    }
    content.push_back(navigation(*theme));
    content.push_back(tk::make<tk::SizedBox>(std::nullopt, 8.0));
    content.push_back(tk::make<tk::Expanded>(listingBox(*theme)));
    // The directory mode has no filter list, even if extensions are set.
    const bool filters = !s.filterExtensions.empty() && s.mode != ChooserMode::directory;
    std::vector<tk::WidgetPtr> bottom;
    if (s.mode == ChooserMode::save) {
      DialogTextField::Options field;
      field.text = name_;
      field.style = theme->pathStyle;
      // Typing a name drops the highlighted file, so that the list does not mark one file while
      // the field names another.
      field.onChanged = [this](const std::u16string& t) {
        setState([&] {
          name_ = t;
          selection_.clear();
        });
      };
      // Enter does not pass through the button, so it needs the button's own condition here.
      field.onSubmitted = [this](const std::u16string&) {
        if (canAccept()) accept();
      };
      bottom = {tk::make<tk::Text>(u"Name", theme->labelStyle), tk::make<tk::SizedBox>(8.0, std::nullopt),
                tk::make<tk::Expanded>(tk::make<DialogTextField>(field, keyed("fileDialog.name")))};
    } else if (filters) {
      // Without the name field this spacer takes the free width and holds the filter list at the
      // right edge.
      bottom.push_back(tk::make<tk::Expanded>(tk::SizedBox::shrink()));
    }
    if (filters) {
      bottom.push_back(tk::make<tk::SizedBox>(8.0, std::nullopt));
      bottom.push_back(filter(context));
    }
    if (!bottom.empty()) {
      content.push_back(tk::make<tk::SizedBox>(std::nullopt, 8.0));
      content.push_back(tk::make<tk::Row>(std::move(bottom)));
    }
    tk::RenderFlex::Config stacked;
    stacked.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    const char16_t* acceptLabel = s.mode == ChooserMode::save        ? u"Save"
                                  : s.mode == ChooserMode::directory ? u"Choose"
                                                                     : u"Open";
    // The fixed height of 380 gives the expanding listing a bounded space to fill, so the card
    // keeps its size whether the listing is loading, short or long. New Folder stays disabled
    // until a listing tells where the folder would go.
    return promptFrame(
        *theme, s.title, tk::make<tk::SizedBox>(std::nullopt, 380.0, tk::make<tk::Column>(std::move(content), stacked)),
        {tk::make<DialogButton>(u"New Folder", false,
                                listing_ ? std::function<void()>([this] { newFolder(); }) : nullptr,
                                keyed("fileDialog.newFolder"))},
        {tk::make<DialogButton>(
             u"Cancel", false, [this] { chooser().finish(std::nullopt); }, keyed("fileDialog.cancel")),
         tk::make<DialogButton>(acceptLabel, true, canAccept() ? std::function<void()>([this] { accept(); }) : nullptr,
                                keyed("fileDialog.ok"))},
        520, keyed("fileDialog.card"));
  }

 private:
  const ChooserSettings& settings() const { return widget().content().settings; }
  FileChooser& chooser() const { return *widget().content().chooser; }

  // Runs then() with the reply only while this screen is mounted and no
  // later request was started.
  void whenLatest(tk::Future<ServerListing> reply,
                  std::function<void(ChooserScreenState&, const ServerListing&)> then) {
    // Each request takes the next number, and the reply counts only if no higher one was given out
    // since. Opening A takes 1 and opening B takes 2; the reply for A then finds requests_ at 2
    // and is ignored, while the one for B is shown.
    const int64_t ticket = ++requests_;
    std::weak_ptr<tk::State> self = weak_from_this();
    reply.onComplete([self, ticket, reply, then] {
      const auto state = std::static_pointer_cast<ChooserScreenState>(self.lock());
      // A failed request leaves the present listing and selection as they are. The tests come
      // before get(), which is called only on a reply without an error.
      if (!state || !state->mounted() || state->requests_ != ticket || reply.hasError()) return;
      then(*state, reply.get());
    });
  }

  // The selection holds bare names of the previous listing, which mean nothing in another
  // directory, so it is cleared with each new one. The typed save name stays.
  void show(const ServerListing& listing) {
    setState([&] {
      listing_ = listing;
      selection_.clear();
    });
  }

  // The old listing stays on screen and usable until the reply comes; only then do path, rows and
  // selection change together.
  void go(const std::u16string& path) {
    whenLatest(chooser().list(path, filterIndex_), [](ChooserScreenState& s, const ServerListing& l) { s.show(l); });
  }

  std::u16string join(const std::u16string& dir, const std::u16string& name) const {
    const std::u16string separator = listing_ ? listing_->separator : u"/";
    // A directory that already ends in the separator gets no second one: "/" and "etc" give
    // "/etc", while "/home" and "ann" give "/home/ann". The size test comes first because the
    // subtraction would wrap around for a directory shorter than the separator.
    if (dir.size() >= separator.size() &&
        dir.compare(dir.size() - separator.size(), separator.size(), separator) == 0) {
      return dir + name;
    }
    return dir + separator + name;
  }

  bool selected(const std::u16string& name) const {
    return std::find(selection_.begin(), selection_.end(), name) != selection_.end();
  }

  // Decides both the accept button and Enter in the name field. A directory can be accepted as
  // soon as a listing is there, since with nothing selected the shown directory is the choice.
  // Saving needs a name that is not blank, opening at least one selected file.
  bool canAccept() const {
    if (!listing_) return false;
    switch (settings().mode) {
      case ChooserMode::directory: return true;
      case ChooserMode::save: return !trimmed(name_).empty();
      default: return !selection_.empty();
    }
  }

  // In multi mode a tap adds the file or takes it out again; in the other modes it replaces the
  // selection.
  void tapFile(const std::u16string& name) {
    setState([&] {
      if (settings().mode == ChooserMode::multi) {
        const auto it = std::find(selection_.begin(), selection_.end(), name);
        if (it != selection_.end()) {
          selection_.erase(it);
        } else {
          selection_.push_back(name);
        }
      } else {
        selection_ = {name};
      }
      // The name reaches the field as a changed option, which the field takes over without an
      // onChanged report. Such a report would clear the selection that was just made.
      if (settings().mode == ChooserMode::save) name_ = name;
    });
  }

  void accept() {
    if (!listing_) return;
    const auto& s = settings();
    if (s.mode == ChooserMode::directory) {
      // The whole choice goes into the path and the name list stays empty. In /home with "ann"
      // selected the answer is /home/ann, with nothing selected it is /home.
      const std::u16string path = selection_.size() == 1 ? join(listing_->path, selection_.front()) : listing_->path;
      chooser().finish(encodeChoice(filterIndex_, path, {}));
      return;
    }
    std::vector<std::u16string> names;
    if (s.mode == ChooserMode::save) {
      names.push_back(trimmed(name_));
      // The refused name stays in the field and the chooser stays open, so the user can correct it
      // once the message is closed.
      if (!isChoiceName(names.front())) {
        showMessagePrompt(kRefusedName, "fileDialog.name.refused");
        return;
      }
    } else {
      // Walks the listing and not the selection, so the names go out in the listing's order:
      // picking b and then a still sends a, b.
      for (const auto& file : listing_->files) {
        if (selected(file)) names.push_back(file);
      }
    }
    const std::u16string result = encodeChoice(filterIndex_, listing_->path, names);
    const auto& files = listing_->files;
    // The question comes only if the model asks for it and the trimmed name equals a file name of
    // the shown listing.
    if (s.mode == ChooserMode::save && s.overwrite &&
        std::find(files.begin(), files.end(), names.front()) != files.end()) {
      // The prompt is answered later, so it holds the finished result and a share of the chooser,
      // but the screen only weakly. If the screen is gone by then, or the answer is no, nothing is
      // sent. After a no the chooser is still open with its name unchanged.
      std::weak_ptr<tk::State> self = weak_from_this();
      auto chooser = widget().content().chooser;
      showOverwritePrompt(names.front(), [self, chooser, result](bool replace) {
        const auto state = self.lock();
        if (replace && state && state->mounted()) chooser->finish(result);
      });
      return;
    }
    chooser().finish(result);
  }

  void newFolder() {
    if (!listing_) return;
    std::weak_ptr<tk::State> self = weak_from_this();
    showNewFolderPrompt([self](std::optional<std::u16string> name) {
      const auto state = std::static_pointer_cast<ChooserScreenState>(self.lock());
      // The prompt may be answered after the screen has gone, so everything is tested again here
      // and not only when the prompt was opened.
      if (!name || !state || !state->mounted() || !state->listing_) return;
      if (!isChoiceName(*name)) {
        showMessagePrompt(kRefusedName, "fileDialog.name.refused");
        return;
      }
      // The folder goes into the directory shown at the time of the answer. The request takes a
      // number like any other, so a listing still under way from before is ignored when it
      // arrives.
      state->whenLatest(state->chooser().createFolder(state->listing_->path, *name, state->filterIndex_),
                        [folder = *name](ChooserScreenState& s, const ServerListing& l) {
                          // The reply's listing is shown whether or not the folder was made; the
                          // failure message then comes on top of it.
                          s.show(l);
                          if (!l.created) {
                            showMessagePrompt(u"The folder \"" + folder + u"\" could not be created.",
                                              "fileDialog.newFolder.failed");
                          }
                        });
    });
  }

  tk::WidgetPtr navigation(const FileDialogThemeExtension& theme) {
    // An empty parent marks the top. The arrow is then drawn in the disabled color and gets no tap
    // handler at all.
    const bool canGoUp = listing_ && !listing_->parent.empty();
    tk::TextStyle glyphStyle;
    const IconGlyph up{0xE5D8};
    glyphStyle.fontFamily = up.family();
    glyphStyle.fontSize = 20;
    glyphStyle.color = canGoUp ? theme.iconColor : theme.disabledIconColor;
    tk::WidgetPtr upButton =
        tk::make<tk::SizedBox>(32.0, 32.0, tk::make<tk::Center>(tk::make<tk::Text>(up.text(), glyphStyle)));
    if (canGoUp) {
      tk::GestureDetector::Callbacks tap;
      tap.onTap = [this] {
        // Tested at the time of the tap, because the listing may have been replaced since this
        // button was built.
        if (listing_ && !listing_->parent.empty()) go(listing_->parent);
      };
      upButton = tk::make<tk::GestureDetector>(tap, upButton);
    }
    tk::TextOptions oneLine;
    oneLine.maxLines = 1;
    oneLine.ellipsis = u"\u2026";
    // The key sits on a wrapper around the button, so it is the same with and without the tap
    // handler.
    std::vector<tk::WidgetPtr> parts{
        tk::make<tk::KeyedSubtree>(upButton, keyed("fileDialog.up")),
        tk::make<tk::Expanded>(
            tk::make<tk::Text>(listing_ ? listing_->path : u"", theme.pathStyle, oneLine, keyed("fileDialog.path")))};
    // A single root leaves nothing to choose, so the button appears only from two on.
    if (listing_ && listing_->roots.size() > 1) parts.push_back(rootsButton(theme));
    return tk::make<tk::Row>(std::move(parts));
  }

  tk::WidgetPtr rootsButton(const FileDialogThemeExtension& theme) {
    const IconGlyph storage{0xE1DB};
    tk::TextStyle glyphStyle;
    glyphStyle.fontFamily = storage.family();
    glyphStyle.fontSize = 20;
    glyphStyle.color = theme.iconColor;
    PopupLook look;
    look.background = theme.backgroundColor;
    look.hover = tk::colorWithOpacity(list_->listHoverColor, theme.hoverRowAlpha);
    look.style = theme.pathStyle;
    look.text = look.selectedText = theme.pathStyle.color.value_or(theme.iconColor);
    look.padding = tk::EdgeInsets{16, 0, 16, 0};
    look.radius = 4;
    look.itemHeight = 48;
    // The builder supplies a context of the button's own, from which the popup measures where to
    // open. The state's context would give the whole screen.
    return tk::make<tk::Builder>([this, look, glyphStyle, storage](tk::BuildContext& anchor) -> tk::WidgetPtr {
      tk::GestureDetector::Callbacks tap;
      tap.onTap = [this, look, &anchor] {
        if (!listing_) return;
        // A copy, so that the tapped position still belongs to the list that was drawn, even if a
        // reply replaces listing_ while the popup is open.
        const std::vector<std::u16string> roots = listing_->roots;
        // The width of the anchor is ignored: the button is only 32 wide, so the list gets a width
        // of 240.
        rootsMenu_.open(anchor, [this, look, roots](double) {
          return popupList(look, roots, std::nullopt, 240, "fileDialog.roots.", [this, roots](std::size_t i) {
            rootsMenu_.close();
            go(roots[i]);
          });
        });
      };
      return tk::make<HoverTip>(
          u"Roots",
          tk::make<tk::GestureDetector>(
              tap,
              tk::make<tk::SizedBox>(32.0, 32.0, tk::make<tk::Center>(tk::make<tk::Text>(storage.text(), glyphStyle))),
              tk::HitTestBehavior::opaque, tk::DragStartBehavior::start, keyed("fileDialog.roots")));
    });
  }

  // The filter drop-down: the selected filter's label over a 1-pixel
  // underline; its list names each filter.
  tk::WidgetPtr filter(tk::BuildContext& context) {
    const auto combo = dialogTheme<ComboThemeExtension>(context, &buildComboTheme);
    const auto& s = settings();
    // A filter without a name of its own shows its pattern: with three extensions and two names,
    // the third row reads like the third extension.
    std::vector<std::u16string> labels;
    for (std::size_t i = 0; i < s.filterExtensions.size(); ++i)
      labels.push_back(i < s.filterNames.size() ? s.filterNames[i] : s.filterExtensions[i]);
    PopupLook look;
    look.background = combo->comboBackgroundColor;
    look.hover = combo->comboItemHoverColor;
    look.text = combo->comboTextColor;
    look.selectedText = combo->comboItemSelectedColor;
    look.style = combo->comboTextStyle;
    look.padding = combo->itemPadding;
    look.radius = combo->cornerRadius;
    tk::TextStyle labelStyle = combo->comboTextStyle;
    labelStyle.color = combo->comboTextColor;
    const IconGlyph arrow{material_glyph::kArrowDropDown};
    tk::TextStyle arrowStyle;
    arrowStyle.fontFamily = arrow.family();
    arrowStyle.fontSize = 20;
    arrowStyle.color = combo->comboArrowColor;
    tk::BoxDecoration underline;
    // Starts from a border with default sides and sets only the bottom one, which gives a line
    // under the label and not a frame.
    underline.border = tk::Border{};
    underline.border->bottom = tk::BorderSide{combo->comboUnderlineColor, 1};
    // filterIndex_ is never negative, as initState clamps it and chooseFilter passes a row's
    // position, so the cast keeps its value. The bounds test below covers an index without a
    // label.
    const auto selected = static_cast<std::size_t>(filterIndex_);
    const auto face = tk::make<tk::DecoratedBox>(
        underline, tk::make<tk::Padding>(
                       tk::EdgeInsets{4, 2, 0, 2},
                       tk::make<tk::Row>(
                           std::vector<tk::WidgetPtr>{
                               tk::make<tk::Text>(selected < labels.size() ? labels[selected] : u"", labelStyle),
                               tk::make<tk::SizedBox>(4.0, std::nullopt), tk::make<tk::Text>(arrow.text(), arrowStyle)},
                           shrinkRow())));
    return tk::make<tk::Builder>([this, look, labels, selected, face](tk::BuildContext& anchor) -> tk::WidgetPtr {
      tk::GestureDetector::Callbacks tap;
      tap.onTap = [this, look, labels, selected, &anchor] {
        // Unlike the roots list, this one takes the width of its anchor, so it lines up with the
        // drop-down above it.
        filterMenu_.open(anchor, [this, look, labels, selected](double width) {
          return popupList(look, labels, selected, width, "fileDialog.filter.", [this](std::size_t i) {
            filterMenu_.close();
            chooseFilter(static_cast<int64_t>(i));
          });
        });
      };
      return tk::make<tk::GestureDetector>(tap, face, tk::HitTestBehavior::opaque, tk::DragStartBehavior::start,
                                           keyed("fileDialog.filter"));
    });
  }

  // Makes a row only as wide as its children, so that the underline ends with the arrow.
  static tk::RenderFlex::Config shrinkRow() {
    tk::RenderFlex::Config row;
    row.mainAxisSize = tk::MainAxisSize::min;
    return row;
  }

  // Filters by asking the host for the same directory again. The index is stored first because go
  // sends filterIndex_; the old rows stay until the reply comes.
  void chooseFilter(int64_t index) {
    if (!listing_) return;
    setState([&] { filterIndex_ = index; });
    go(listing_->path);
  }

  tk::WidgetPtr row(const FileDialogThemeExtension& theme, const std::u16string& name, bool directory) {
    const bool directoryMode = settings().mode == ChooserMode::directory;
    // A folder can be marked only in the directory mode. Elsewhere a selected file named "build"
    // must not mark a folder of the same name.
    const bool isSelected = (!directory || directoryMode) && selected(name);
    tk::TextStyle nameStyle = list_->listTextStyle;
    nameStyle.color = isSelected ? list_->listItemSelectedTextColor : list_->listItemTextColor;
    tk::TextStyle glyphStyle;
    const IconGlyph glyph{directory ? char32_t(0xE2C7) : char32_t(0xE24D)};
    glyphStyle.fontFamily = glyph.family();
    glyphStyle.fontSize = 18;
    glyphStyle.color = directory ? theme.folderIconColor : theme.fileIconColor;
    tk::TextOptions oneLine;
    oneLine.maxLines = 1;
    oneLine.ellipsis = u"\u2026";
    std::vector<tk::WidgetPtr> parts{tk::make<tk::Text>(glyph.text(), glyphStyle),
                                     tk::make<tk::SizedBox>(8.0, std::nullopt),
                                     tk::make<tk::Expanded>(tk::make<tk::Text>(name, nameStyle, oneLine))};
    tk::GestureDetector::Callbacks taps;
    auto open = [this, name] {
      if (listing_) go(join(listing_->path, name));
    };
    // A tap on a folder opens it, except in the directory mode, where it selects the folder. There
    // a long press or the arrow at the end of the row opens it; the long press works in the other
    // modes too.
    if (directory) {
      taps.onLongPress = open;
      taps.onTap = directoryMode ? std::function<void()>([this, name] { setState([&] { selection_ = {name}; }); })
                                 : std::function<void()>(open);
      if (directoryMode) {
        tk::GestureDetector::Callbacks enter;
        enter.onTap = open;
        const IconGlyph chevron{0xE5CC};
        tk::TextStyle chevronStyle = glyphStyle;
        chevronStyle.fontFamily = chevron.family();
        chevronStyle.color = theme.iconColor;
        parts.push_back(tk::make<tk::GestureDetector>(enter, tk::make<tk::Text>(chevron.text(), chevronStyle),
                                                      std::nullopt, tk::DragStartBehavior::start,
                                                      keyed("fileDialog.open." + tk::utf16ToUtf8(name))));
      }
    } else {
      taps.onTap = [this, name] { tapFile(name); };
    }
    const auto content = tk::make<tk::Padding>(tk::EdgeInsets{8, 2, 8, 2}, tk::make<tk::Row>(parts));
    // Taken into locals so that the face holds a share of the theme record and a plain number, and
    // needs neither this state nor the theme reference after the build.
    const auto list = list_;
    const double selectedAlpha = theme.selectedRowAlpha;
    auto face = [content, list, isSelected, selectedAlpha](bool hovered) -> tk::WidgetPtr {
      tk::BoxDecoration look;
      // Selection goes before hover, so a selected row does not change its look under the pointer.
      if (isSelected) {
        look.color = tk::colorWithOpacity(list->listSelectedColor, selectedAlpha);
      } else if (hovered) {
        look.color = tk::colorWithOpacity(list->listHoverColor, 0.1);
      }
      return tk::make<tk::DecoratedBox>(look, content);
    };
    // Folder and file rows get different key prefixes, so a folder and a file of the same name in
    // one listing do not clash. The opaque behavior lets the whole row take the tap, not just its
    // text.
    return tk::make<tk::GestureDetector>(
        taps, tk::make<tk::SizedBox>(std::nullopt, 24.0, tk::make<HoverFace>(std::move(face))),
        tk::HitTestBehavior::opaque, tk::DragStartBehavior::start,
        keyed(std::string(directory ? "fileDialog.dir." : "fileDialog.file.") + tk::utf16ToUtf8(name)));
  }

  tk::WidgetPtr listingBox(const FileDialogThemeExtension& theme) {
    tk::BoxDecoration box;
    box.color = list_->listBackgroundColor;
    box.border = tk::Border::all(list_->listBorderColor, 1);
    // Only the time before the first reply shows the spinner; later requests leave the old rows in
    // place.
    if (!listing_) {
      const auto scheme = Theme::maybeOf(context());
      const tk::Color ink = scheme ? scheme->scheme.primary() : theme.iconColor;
      return tk::make<tk::DecoratedBox>(
          box, tk::make<tk::Center>(tk::make<tk::SizedBox>(20.0, 20.0, tk::make<SpinningArc>(ink, 2.5, 20.0))),
          tk::DecorationPosition::background, keyed("fileDialog.list"));
    }
    std::vector<tk::WidgetPtr> rows;
    // Folders come before files, each group in the order in which the host sent it.
    for (const auto& dir : listing_->dirs) rows.push_back(row(theme, dir, true));
    for (const auto& file : listing_->files) rows.push_back(row(theme, file, false));
    tk::RenderFlex::Config stacked;
    stacked.crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    stacked.mainAxisSize = tk::MainAxisSize::min;
    // A new listing starts at its top: the view is keyed by the path.
    const auto rowsView =
        tk::make<tk::ScrollView>(tk::Axis::vertical, tk::make<tk::Column>(std::move(rows), stacked), nullptr,
                                 keyed("fileDialog.rows." + tk::utf16ToUtf8(listing_->path)));
    // The padding of 1 keeps the rows off the border line. Since the rows are keyed by path, a new
    // filter or a new folder in the same directory keeps the same view.
    return tk::make<tk::DecoratedBox>(
        box, tk::make<tk::Padding>(tk::EdgeInsets::all(1), tk::make<SteadyScrollbar>(rowsView)),
        tk::DecorationPosition::background, keyed("fileDialog.list"));
  }

  ChooserPopup filterMenu_, rootsMenu_;
  // A position in the filter extensions, or 0 when there are none. It goes out with every request
  // and with the answer.
  int64_t filterIndex_ = 0;
  std::u16string name_;
  // None until the first reply; after that it is replaced but never emptied.
  std::optional<ServerListing> listing_;
  std::vector<std::u16string> selection_;  // in the order picked
  // The number given to the newest request, compared in whenLatest.
  int64_t requests_ = 0;
  std::shared_ptr<const ListThemeExtension> list_;
};

std::unique_ptr<tk::State> ChooserScreen::createState() const { return std::make_unique<ChooserScreenState>(); }

// The text entries of a host list; an absent list is empty.
template <class L>
std::vector<std::u16string> present(const L& list) {
  std::vector<std::u16string> out;
  if (!list) return out;
  for (const auto& entry : *list) {
    // Entries without a value are left out, so the result may be shorter than the host's list.
    if (entry) out.push_back(*entry);
  }
  return out;
}

void showChooser(int64_t wireType, int64_t dialogId, ChooserSettings settings) {
  // Created before the screen so that the reply handler is registered when the screen sends its
  // first request. The screen's content holds a share of it, which keeps it alive for as long as
  // the card needs it.
  auto chooser = std::make_shared<FileChooser>(wireType, dialogId);
  const int64_t route =
      // The chooser's own overlay spans the view, so that its drop-down and
      // roots list can reach past the card.
      DialogRoutes::instance().push(tk::make<ControlOverlay>(
          tk::make<tk::Center>(tk::make<ChooserScreen>(ChooserContent{std::move(settings), chooser}))));
  // finish needs the route to remove the card, and the route is known only after the push, so it
  // is handed over here.
  chooser->setRoute(route);
}

}  // namespace

void showFileDialog(const VFileDialog& model, int64_t dialogId) {
  ChooserSettings s;
  const int64_t style = model.style.value_or(0);
  // The save bit is tested first and wins: style 0x2002 gives save, 2 gives multi, and a style
  // with neither bit gives open.
  s.mode = (style & 0x2000) != 0 ? ChooserMode::save : (style & 2) != 0 ? ChooserMode::multi : ChooserMode::open;
  // An empty title counts as missing and falls back to the word for the mode; multi shares "Open".
  s.title = model.text && !model.text->empty() ? *model.text : s.mode == ChooserMode::save ? u"Save" : u"Open";
  s.initialPath = model.filterPath.value_or(u"");
  s.fileName = model.fileName.value_or(u"");
  s.filterExtensions = present(model.filterExtensions);
  s.filterNames = present(model.filterNames);
  // Only the lower bound is set here. The upper one depends on the number of filters and is
  // applied when the screen starts.
  s.filterIndex = std::max<int64_t>(0, model.filterIndex.value_or(0));
  s.overwrite = model.overwrite.value_or(false);
  showChooser(kFileDialogType, dialogId, std::move(s));
}

// Sets no file name, filters or overwrite flag, since the answer of this mode is a path alone. The
// message, if there is one, stands above the navigation row.
void showDirectoryDialog(const VDirectoryDialog& model, int64_t dialogId) {
  ChooserSettings s;
  s.mode = ChooserMode::directory;
  s.title = model.text && !model.text->empty() ? *model.text : u"Select Folder";
  s.initialPath = model.filterPath.value_or(u"");
  s.message = model.message.value_or(u"");
  showChooser(kDirectoryDialogType, dialogId, std::move(s));
}

}  // namespace kestrel
