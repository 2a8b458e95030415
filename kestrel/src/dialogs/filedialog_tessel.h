// SWT's FileDialog and DirectoryDialog as one in-app chooser that never
// touches a file system: the host lists directories and creates folders
// when asked ("navigateRequest" 195) and answers in order ("navigate" 194);
// the n-th reply answers the n-th request. The result goes back on "close"
// (134): the filter index, the directory and the chosen names, each
// followed by a NUL, or "" for a cancel.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kestrel/src/comm/comm_frame.h"
#include "kestrel/src/comm/tagged_values.h"
#include "kestrel/src/comm/wire_numbers.h"
#include "kestrel/src/models/dialogs.h"
#include "toolkit/foundation/future.h"

namespace kestrel {

inline constexpr int64_t kFileDialogType = type::kFileDialog, kDirectoryDialogType = type::kDirectoryDialog;
inline constexpr int64_t kNavigateRequestChannel = channel::kNavigateRequest, kNavigateChannel = channel::kNavigate;

enum class ChooserMode { open, save, multi, directory };

// One directory as the host listed it.
struct ServerListing {
  std::u16string path;
  std::u16string parent;
  std::u16string separator = u"/";
  std::vector<std::u16string> roots, dirs, files;
  bool created = true;
  // A body that is not a map gives the empty listing; a field of the wrong
  // kind is a FormatError.
  static ServerListing fromValue(const TaggedValue& body);
  bool operator==(const ServerListing&) const = default;
};

std::u16string encodeChoice(int64_t filterIndex, std::u16string_view path, const std::vector<std::u16string>& names);
// The name with the suffix of the selected filter's first pattern, when it
// has none and the pattern names a plain suffix.
std::u16string saveNameWithExtension(const std::u16string& name, const std::vector<std::u16string>& extensions,
                                     int64_t index);
// A typed name may hold no NUL: it would forge fields of the choice text.
bool isChoiceName(std::u16string_view name);

struct ChooserSettings {
  ChooserMode mode = ChooserMode::open;
  std::u16string title;
  std::u16string initialPath;
  std::u16string fileName;
  std::vector<std::u16string> filterExtensions;
  int64_t filterIndex = 0;
  std::vector<std::u16string> filterNames;
  std::u16string message;
  bool overwrite = false;
};

// The exchange of one open chooser with the host on the dialog's address.
class FileChooser {
 public:
  FileChooser(int64_t wireType, int64_t dialogId);
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  tk::Future<ServerListing> list(std::u16string_view path, int64_t filterIndex);
  tk::Future<ServerListing> createFolder(std::u16string_view path, std::u16string_view name, int64_t filterIndex);
  // Removes the card's route, then sends the result ("" for none). Replies
  // still owed after this are dropped with a log line.
  void finish(const std::optional<std::u16string>& result);
  void setRoute(int64_t route) { route_ = route; }
  int64_t wireType() const { return wireType_; }
  int64_t dialogId() const { return dialogId_; }

 private:
  void abandonPending();
  struct Queue {
    std::deque<tk::Completer<ServerListing>> pending;
    bool ended = false;
  };
  tk::Future<ServerListing> ask(const std::u16string& request);

  int64_t wireType_, dialogId_;
  int64_t route_ = 0;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

void showFileDialog(const VFileDialog& model, int64_t dialogId);
void showDirectoryDialog(const VDirectoryDialog& model, int64_t dialogId);

}  // namespace kestrel
