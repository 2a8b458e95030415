// The host's configuration record under fuzzing: as the properties channel
// carries it (through the comm's receive path, to the channel's own
// handler), read on its own and merged in, and every configuration getter
// over the result. As the Display carries it, it is covered by the
// registry target.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_errors.h"
#include "fuzz/fuzz_targets.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/config/config_flags.h"
#include "toolkit/foundation/loop.h"

namespace kestrel::fuzz {

namespace {
constexpr std::int64_t kPropertiesChannel = channel::kSwtTesselProperties;

void readEveryGetter() {
  (void)hoverDelay();
  (void)doubleClickTimeout();
  (void)customToolTip();
  (void)modernDialogs();
  (void)gcIconsReplacement();
  (void)preserveIconColors();
  (void)focusIndicators();
  (void)hoverZoom();
  (void)useSwtBorder();
  (void)scaleMinimumAtTop();
  (void)notificationPopup();
  (void)useTesselIcons();
  (void)useSwtFontColors();
  (void)useSwtFontColors(u"Button");
  (void)gcUsesThemeColors();
  (void)gcKeepsDataColors();
  (void)decimalSeparator();
}
}  // namespace

void configRecords(Input input) {
  static const bool installed = [] {
    (void)initSwtTesselProperties();
    return true;
  }();
  (void)installed;
  expectWireErrorsOnly([&] { applyConfigFlags(ConfigFlags::read(input)); });
  readEveryGetter();
  // The same bytes as a properties message: a channel-only frame on its channel.
  std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(kPropertiesChannel * 2 % 128 + 128),
                                  static_cast<std::uint8_t>(kPropertiesChannel * 2 / 128)};
  frame.insert(frame.end(), input.begin(), input.end());
  expectWireErrorsOnly([&] {
    VintraCommService::comm().receiveAndReport(frame);
    tk::Loop::current().runUntilIdle();
  });
  readEveryGetter();
}

}  // namespace kestrel::fuzz
