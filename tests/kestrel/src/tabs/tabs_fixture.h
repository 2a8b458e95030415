// A main shell holding one CTabFolder, sent by the loopback host: the folder
// (type 13) with its CTabItems (type 14), each item's control a label, and
// any loose children. Tests set the folder's and the items' fields on a
// FolderScene, send it with sendFolder and change it as the host does
// (changeFolder, changeItem); every send returns once the renderer holds the
// version sent. tabRect finds where a tab is drawn by walking the element
// tree for the tab's CTabItemSwt, whatever the bar's layout.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/widget_key.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/factory/widget_ops.h"
#include "kestrel/src/live/live_widgets.h"
#include "kestrel/src/tabs/ctabfolder_tessel.h"
#include "tests/kestrel/src/workbench/shell_scene_fixture.h"
#include "toolkit/rendering/render_object.h"

namespace kestrel::testing {

namespace tabs {
// SWT styles and positions the folder reads.
constexpr int64_t kClose = 64, kBorder = 2048, kBottom = 1024;
}  // namespace tabs

// One tab: its item and the label that is its control.
struct TabSpec {
  std::string text;
  bool showClose = false;
  bool showDirty = false;
  std::optional<bool> showing;
  bool control = true;  // false: the item has no control
  // The control's bounds; width below 0 sends none.
  int64_t controlX = 0, controlY = 0, controlW = -1, controlH = 0;
};

// The folder's fields, sent in ascending tag order.
struct FolderScene {
  int64_t id = 10;
  std::vector<TabSpec> tabs;
  std::optional<bool> borderVisible, highlightActive, highlightEnabled, showDirty, maximized, minimized;
  std::optional<int64_t> selection, showListPopupSeq, tabHeight, tabPosition, stripLayoutSeq, dropTargetId;
  std::optional<uint32_t> selectionBackground, background;  // 0xAARRGGBB
  std::optional<bool> enabled = true;
  int64_t style = 0;
  int64_t x = 0, y = 0, width = 400, height = 240;
  // Loose children sent with the folder (labels, tool bars...), each listed
  // in the folder's children before the control of the tab at its index
  // (after the last one when the index is the number of tabs).
  std::vector<std::pair<size_t, ShellModel>> loose;

  int64_t itemId(size_t index) const { return id * 100 + 1 + static_cast<int64_t>(index); }
  int64_t controlId(size_t index) const { return id * 100 + 51 + static_cast<int64_t>(index); }
};

inline RecordBytes& color(RecordBytes& r, int64_t tag, uint32_t argb) {
  // Stored blue first.
  return r.field(tag).byte(1).bytes({static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8),
                                     static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 24)});
}

inline RecordBytes tabItemFields(const FolderScene& scene, size_t index) {
  const TabSpec& tab = scene.tabs[index];
  RecordBytes r;
  if (tab.control) r.field(576).ref(scene.controlId(index));
  if (tab.showClose) r.boolean(580, true);
  if (tab.showing) r.boolean(581, *tab.showing);
  if (tab.showDirty) r.boolean(583, true);
  if (!tab.text.empty()) r.field(2881).string(tab.text);
  return r;
}

inline RecordBytes folderFields(const FolderScene& scene) {
  RecordBytes r;
  if (scene.borderVisible) r.boolean(512, *scene.borderVisible);
  if (scene.highlightActive) r.boolean(514, *scene.highlightActive);
  if (scene.highlightEnabled) r.boolean(515, *scene.highlightEnabled);
  std::vector<int64_t> items;
  for (size_t i = 0; i < scene.tabs.size(); ++i) items.push_back(scene.itemId(i));
  if (!items.empty()) refs(r, 516, items);
  if (scene.maximized) r.boolean(518, *scene.maximized);
  if (scene.minimized) r.boolean(520, *scene.minimized);
  if (scene.selection) r.field(523).zigzag(*scene.selection);
  if (scene.selectionBackground) color(r, 524, *scene.selectionBackground);
  if (scene.showListPopupSeq) r.field(529).zigzag(*scene.showListPopupSeq);
  if (scene.tabHeight) r.field(531).byte(1).zigzag(*scene.tabHeight);
  if (scene.tabPosition) r.field(532).zigzag(*scene.tabPosition);
  if (scene.stripLayoutSeq) r.field(537).zigzag(*scene.stripLayoutSeq);
  if (scene.showDirty) r.boolean(538, *scene.showDirty);
  std::vector<int64_t> children;
  for (size_t i = 0; i <= scene.tabs.size(); ++i) {
    for (const auto& [at, model] : scene.loose)
      if (at == i) children.push_back(model.id);
    if (i < scene.tabs.size() && scene.tabs[i].control) children.push_back(scene.controlId(i));
  }
  if (!children.empty()) childrenOf(r, children);
  if (scene.background) color(r, 1152, *scene.background);
  rect(r, scene.x, scene.y, scene.width, scene.height);
  if (scene.dropTargetId) r.field(1159).byte(1).zigzag(*scene.dropTargetId);
  if (scene.enabled) r.boxedBoolean(1160, *scene.enabled);
  if (scene.style != 0) r.field(6208).zigzag(scene.style);
  return r;
}

// Every model of the scene but the shell: controls, items, loose children, the folder.
inline std::vector<ShellModel> folderModels(const FolderScene& scene) {
  std::vector<ShellModel> models;
  for (size_t i = 0; i < scene.tabs.size(); ++i) {
    const TabSpec& tab = scene.tabs[i];
    if (!tab.control) continue;
    models.push_back(label(scene.controlId(i), tab.controlX, tab.controlY, tab.controlW, tab.controlH,
                           tab.text.empty() ? "page" : tab.text + " page"));
    if (tab.controlW < 0) models.back().fields = RecordBytes().field(2945).string(tab.text + " page");
  }
  for (size_t i = 0; i < scene.tabs.size(); ++i)
    models.push_back({type::kCTabItem, scene.itemId(i), tabItemFields(scene, i)});
  for (const auto& [at, model] : scene.loose) models.push_back(model);
  models.push_back({type::kCTabFolder, scene.id, folderFields(scene)});
  return models;
}

// A scene of n tabs named "Tab 0" ... with their pages.
inline FolderScene tabsScene(size_t n, int64_t id = 10) {
  FolderScene scene;
  scene.id = id;
  for (size_t i = 0; i < n; ++i) scene.tabs.push_back({"Tab " + std::to_string(i)});
  return scene;
}

class TabsHostTest : public ShellSceneTest {
 protected:
  void SetUp() override {
    ShellSceneTest::SetUp();
    registerWidgetOps();
  }

  // Shows the display with the main shell holding the scenes' folders.
  void sendFolders(const std::vector<FolderScene>& scenes, const SceneLook& look = {}) {
    if (!shown_) showDisplay(look), shown_ = true;
    std::vector<ShellModel> models;
    std::vector<int64_t> tops;
    for (const FolderScene& scene : scenes) {
      const auto some = folderModels(scene);
      models.insert(models.end(), some.begin(), some.end());
      tops.push_back(scene.id);
    }
    sendShell(tops, models);
  }
  void sendFolder(const FolderScene& scene, const SceneLook& look = {}) { sendFolders({scene}, look); }

  // The host's change of some fields of a held model: the next version, based on the held one.
  void changeModel(int64_t type, int64_t id, const RecordBytes& fields) {
    const auto held = modelAt(type, id);
    ASSERT_TRUE(held) << "no model " << id;
    const int64_t version = held->version + 1;
    host.send(testhost::frameOn(VRegistry::kWireChannel,
                                WireMessage().change(type, id, static_cast<uint64_t>(version), 1, fields).bytes()));
    ASSERT_TRUE(waitFor([&] {
      const auto now = modelAt(type, id);
      return now && now->version >= version;
    }));
    pump();
    pump();
  }
  // A newer whole record of a held model: the fields it lacks are gone.
  void resendModel(int64_t type, int64_t id, const RecordBytes& fields) {
    const auto held = modelAt(type, id);
    ASSERT_TRUE(held) << "no model " << id;
    const int64_t version = held->version + 1;
    host.send(testhost::frameOn(VRegistry::kWireChannel,
                                WireMessage().whole(type, id, static_cast<uint64_t>(version), fields).bytes()));
    ASSERT_TRUE(waitFor([&] {
      const auto now = modelAt(type, id);
      return now && now->version >= version;
    }));
    pump();
    pump();
  }
  // The folder's record sent again whole, as the scene now says.
  void changeFolder(const FolderScene& scene) { resendModel(type::kCTabFolder, scene.id, folderFields(scene)); }
  void changeItem(const FolderScene& scene, size_t index, const RecordBytes& fields) {
    changeModel(type::kCTabItem, scene.itemId(index), fields);
  }

  // The host's "activation" operation for a folder.
  void sendActivation(int64_t folderId, bool active) {
    host.send(testhost::frameTo(type::kCTabFolder, folderId, channel::kActivation,
                                testhost::tagged(TaggedMap{{"active", active}})));
    barrier();
    pump();
  }

  CTabFolderImpl& folder(int64_t id = 10) { return onlyState<CTabFolderImpl>(id); }
  tk::Rect folderRect(int64_t id = 10) { return boxOf(folder(id)); }

  // Where the tab of the item is drawn (its content's box), in view
  // coordinates; empty when the tab is not laid out.
  tk::Rect tabRect(int64_t itemId) {
    for (WidgetSwtState* state : statesOf<WidgetSwtState>(itemId)) {
      if (dynamic_cast<const CTabItemSwt*>(&state->liveWidget()) == nullptr) continue;
      const tk::Rect box = boxOf(*state);
      if (box.width() > 0 && box.height() > 0) return box;
    }
    return {};
  }
  void tapTab(int64_t itemId) {
    const tk::Rect box = tabRect(itemId);
    ASSERT_GT(box.width(), 0) << "tab " << itemId << " not laid out";
    pointer(tk::PointerEventType::hover, box.center());
    pointer(tk::PointerEventType::down, box.center(), tk::kPrimaryButton);
    pointer(tk::PointerEventType::up, box.center(), 0);
    pump();
  }

  // The events of the folder on the channels since markHeard, in order.
  std::vector<testhost::Frame> folderEvents(const std::set<int64_t>& channels) { return heardSince(channels); }

 private:
  bool shown_ = false;
};

}  // namespace kestrel::testing
