// How each family reads a model's `enabled` that the host never sent. The
// families differ on purpose (a Button the host has not enabled yet must not
// take a press; a Label that has never been disabled reads as enabled), and
// some families read the flag differently in different places.
#pragma once

#include <optional>

namespace kestrel {

enum class EnabledReading {
  // Read an absent flag as false.
  button,
  text,  // input decoration and edited text style
  spinner,
  link,
  menu,
  menuItem,
  tabFolder,   // events that change the folder
  ctabFolder,  // events that change the folder
  tableRows,   // row backgrounds, text colours, ground colour and selection
  treeInput,   // selection and input
  // Read an absent flag as true.
  label,
  clabel,
  scale,
  slider,
  progressBar,
  composite,
  tableBody,   // the table's own background
  tableCells,  // check boxes, images and pointer events of cells
  treeRows,    // row colours and the row build
};

constexpr bool absentEnabledReadsAs(EnabledReading reading) { return reading >= EnabledReading::label; }

constexpr bool readEnabled(EnabledReading reading, const std::optional<bool>& enabled) {
  return enabled.value_or(absentEnabledReadsAs(reading));
}

}  // namespace kestrel
