// The per-family reading of `enabled`: sent values win, an absent one reads
// as the family says.
#include <gtest/gtest.h>

#include "kestrel/src/theme/settings/enabled_reading.h"

namespace kestrel {
namespace {

// An absent flag is resolved by the family alone, while a sent true or false has to win in every
// row.
TEST(EnabledReading, AbsentFlagPerFamily) {
  using R = EnabledReading;
  struct Case {
    R reading;
    bool absent;
  };
  // Parts of one control can differ: tableRows reads an absent flag as false, tableBody and
  // tableCells as true; treeInput and treeRows split likewise.
  const Case cases[] = {
      {R::button, false},    {R::text, false},      {R::spinner, false},    {R::link, false},
      {R::menu, false},      {R::menuItem, false},  {R::tabFolder, false},  {R::ctabFolder, false},
      {R::tableRows, false}, {R::treeInput, false}, {R::label, true},       {R::clabel, true},
      {R::scale, true},      {R::slider, true},     {R::progressBar, true}, {R::composite, true},
      {R::tableBody, true},  {R::tableCells, true}, {R::treeRows, true},
  };
  for (const Case& c : cases) {
    // The three expectations share this trace, so a failure shows the number of its reading.
    SCOPED_TRACE(static_cast<int>(c.reading));
    EXPECT_EQ(readEnabled(c.reading, std::nullopt), c.absent);
    EXPECT_TRUE(readEnabled(c.reading, true));
    EXPECT_FALSE(readEnabled(c.reading, false));
  }
}

}  // namespace
}  // namespace kestrel
