// The sample host's Tree: a floating Shell "Tree" holding a VIRTUAL MULTI
// CHECK Tree of folders in three columns (name, contents, size; a header
// with a sort arrow, moveable and resizable columns). The host sends the
// top folders with their child counts only; each SetData {index = a
// folder's id, end} is answered with that folder's first `end` children,
// folders of their own down to the files. A click on a column header sorts
// the top folders by name, flipping the direction on the sorted column. It
// prints SetData, Expand, Collapse, Selection and DefaultSelection, the
// Tree's key and mouse events, and its columns' clicks, moves and resizes.
//
//   sample_tree::TreeHost tree({kDisplayId, kShellId, {kShellId, kWindowId}});
//   tree.show(host);
//   for (const Frame& f : frames)
//     if (tree.answer(host, f)) continue;
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "launch/sample_records.h"
#include "launch/sample_table.h"
#include "tests/host/test_host.h"

namespace sample_tree {

class TreeHost {
 public:
  static constexpr std::int64_t kShellId = 80;
  static constexpr std::int64_t kTreeId = 81;
  static constexpr std::int64_t kTopFolders = 12;

  explicit TreeHost(sample_table::DisplayShells display);

  // Sends the Tree's Shell and lists it among the Display's Shells.
  void show(kestrel::testhost::TestHost& host);
  // The host's Tree listeners for one frame; true when the frame was the Tree's.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f);

 private:
  // What the host holds of one item: its place in the folder hierarchy and
  // the version of its record at the renderer.
  struct Node {
    std::int64_t id = 0;
    std::int64_t parent = 0;  // 0 for a top folder
    int depth = 0;
    std::int64_t number = 0;             // its place among its siblings, from 1
    std::vector<std::int64_t> children;  // sent so far, in order
    std::int64_t version = 0;
  };

  std::int64_t childCount(const Node& node) const;
  std::string name(const Node& node) const;
  std::int64_t addNode(std::int64_t parent, int depth, std::int64_t number);
  void sendChildren(kestrel::testhost::TestHost& host, std::int64_t parent, std::int64_t end);
  void sortBy(kestrel::testhost::TestHost& host, std::int64_t column);

  sample_table::DisplayShells display_;
  std::map<std::int64_t, Node> nodes_;
  std::vector<std::int64_t> top_;  // the top folders in their shown order
  std::int64_t nextId_;
  std::int64_t sortColumn_;
  std::int64_t sortDirection_;
  // Every record the host sends after the first message takes a version
  // above all before it; a change names the version it is based on.
  std::uint64_t version_ = 10;
  std::uint64_t treeVersion_ = 0;
  // Above every version the scene and the Table gave the Display.
  std::uint64_t displayVersion_ = 3'000'000;
};

}  // namespace sample_tree
