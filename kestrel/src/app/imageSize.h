// The image size bridge: the host asks on "imageSizeRequest" (channel 185
// of ImageSizeBridge, type 58, the engine's widget id) how big an image
// file is and hears [width, height] in pixels on "imageSizeResponse" (186).
//
// Request map: "imageData", the file's bytes in Base64 (PNG). Bytes that do
// not decode fail in the handler and get no response.
#pragma once

#include <cstdint>
#include <vector>

#include "kestrel/src/comm/wire_numbers.h"
#include "toolkit/painting/geometry.h"

namespace kestrel {

// Sets the bridge up for the id.
void startImageSizeBridge(int64_t id);

namespace imageSize {

inline constexpr int64_t kType = type::kImageSizeBridge;
inline constexpr int64_t kRequestChannel = channel::kImageSizeRequest;
inline constexpr int64_t kResponseChannel = channel::kImageSizeResponse;

// The pixel size of an image file's first frame; throws tk::FormatError
// when the bytes are not an image the engine decodes.
tk::Size imageFileSize(const std::vector<std::uint8_t>& file);

}  // namespace imageSize
}  // namespace kestrel
