// A host image that may take a while: the placeholder (or nothing) until the
// image service has it, and also when it yields nothing.
#pragma once

#include <memory>

#include "kestrel/src/images/image_utils.h"
#include "toolkit/widgets/framework.h"

namespace kestrel {

class AsyncImage final : public tk::StatefulWidget {
 public:
  AsyncImage(std::shared_ptr<const VImage> image, ImageRequest request, tk::WidgetPtr placeholder,
             tk::KeyPtr key = nullptr)
      : StatefulWidget(std::move(key)),
        image(std::move(image)),
        request(std::move(request)),
        placeholder(std::move(placeholder)) {}
  std::unique_ptr<tk::State> createState() const override;
  const std::shared_ptr<const VImage> image;
  const ImageRequest request;
  const tk::WidgetPtr placeholder;
};

}  // namespace kestrel
