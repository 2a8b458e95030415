// The file chooser's replies under fuzzing: a chooser of FileDialog 11 asks
// for a listing, and the input arrives as the body of its "navigate" frame
// on the receive path, where the chooser decodes it as a listing; the
// names decoded take the save dialog's suffixes.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_errors.h"
#include "fuzz/fuzz_targets.h"
#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/dialogs/filedialog_tessel.h"
#include "tests/kestrel/src/models/record_bytes.h"
#include "toolkit/foundation/loop.h"

namespace kestrel::fuzz {

void fileChooserReplies(Input input) {
  constexpr std::int64_t kDialogId = 11;
  // A chooser of its own for every input: what one leaves unanswered ends
  // with it.
  FileChooser chooser(kFileDialogType, kDialogId);
  const tk::Future<ServerListing> reply = chooser.list(u"/", 0);
  testing::RecordBytes frame;
  frame.varint(static_cast<std::uint64_t>(kNavigateChannel) * 2 + 1)
      .varint(static_cast<std::uint64_t>(kFileDialogType))
      .zigzag(kDialogId);
  frame.out.insert(frame.out.end(), input.begin(), input.end());
  expectWireErrorsOnly([&] {
    VintraCommService::comm().receiveAndReport(std::move(frame.out));
    tk::Loop::current().runUntilIdle();
  });
  if (!reply.isComplete() || reply.hasError()) return;
  const ServerListing& listing = reply.get();
  for (const auto& name : listing.files) (void)saveNameWithExtension(name, listing.files, 0);
}

}  // namespace kestrel::fuzz
