// The sample host's Table: a floating Shell "Table" holding a VIRTUAL CHECK
// Table of 100,000 rows in three columns (an image column, the header with
// a sort arrow, grid lines). Its host side answers each SetData with the
// rows asked for and prints SetData, the Table's Selection and
// DefaultSelection, and its columns' clicks, Resize and Move.
//
//   sample_table::TableHost table({kDisplayId, kShellId, {kShellId, kWindowId}});
//   table.show(host);
//   for (const Frame& f : frames)
//     if (table.answer(host, f)) continue;
#pragma once

#include <cstdint>
#include <vector>

#include "launch/sample_records.h"
#include "tests/host/test_host.h"

namespace sample_table {

using DisplayShells = sample_records::DisplayShells;

class TableHost {
 public:
  static constexpr std::int64_t kShellId = 60;
  static constexpr std::int64_t kTableId = 61;
  static constexpr std::int64_t kRows = 100'000;

  explicit TableHost(DisplayShells display) : display_(std::move(display)) {}

  // Sends the Table's Shell and lists it among the Display's Shells.
  void show(kestrel::testhost::TestHost& host);
  // The host's Table listeners for one frame; true when the frame was the Table's.
  bool answer(kestrel::testhost::TestHost& host, const kestrel::testhost::Frame& f);

 private:
  void sendRows(kestrel::testhost::TestHost& host, std::int64_t end);

  DisplayShells display_;
  std::int64_t sent_ = 0;  // rows [0, sent_) are in the Table's items
  // The Table's version: a change is based on the one before it.
  std::uint64_t tableVersion_ = 0;
  // Above every version the scene gave the Display.
  std::uint64_t displayVersion_ = 2'000'000;
};

}  // namespace sample_table
