/*
 * Serves one bridge id by decoding the Base64 image of a request, measuring it with the PNG
 * decoder and sending the width and height back under the same id.
 */
#include "kestrel/src/app/imageSize.h"

#include <string>

#include "kestrel/src/app/bridge_support.h"
#include "kestrel/src/comm/comm_ws.h"
#include "toolkit/foundation/log.h"
#include "toolkit/views/headless_view.h"

namespace kestrel {

namespace imageSize {

namespace {

constexpr std::string_view kName = "ImageSizeBridge";
constexpr std::string_view kRequestName = "imageSizeRequest";

}  // namespace

tk::Size imageFileSize(const std::vector<std::uint8_t>& file) {
  int width = 0;
  int height = 0;
  // The decoder writes both values by reference, and they are widened to double for tk::Size: 640
  // by 480 becomes {640.0, 480.0}.
  tk::decodePng(file, width, height);
  return {static_cast<double>(width), static_cast<double>(height)};
}

}  // namespace imageSize

void startImageSizeBridge(int64_t id) {
  using namespace imageSize;
  const std::string where = std::string(kName) + "/" + std::to_string(id) + "/";
  tk::logLine("Listen on " + where + std::string(kRequestName));
  // The handler outlives this call, so it holds its own copies of id and where. An exception while
  // decoding leaves before sendTo.
  VintraCommService::on(kType, id, kRequestChannel, [id, where](const TaggedValue& request) {
    tk::logLine("on " + where + std::string(kRequestName));
    const tk::Size size = imageFileSize(base64Decode(textField(request, kRequestName, "imageData")));
    tk::logLine("image " + describeValue(size.width) + " x " + describeValue(size.height));
    const TaggedValue response = sizeList(size.width, size.height);
    tk::logLine("send " + where + "imageSizeResponse " + describeValue(response));
    VintraCommService::sendTo(kType, id, kResponseChannel, response);
  });
}

}  // namespace kestrel
