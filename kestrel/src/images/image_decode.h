// The image codecs as the host images' users see them: the decoders sit a
// layer lower, under the packaged assets whose replacement images they
// decode too, and this header keeps them one include away for the layers
// above the images.
#pragma once

#include "kestrel/src/codecs/image_decode.h"
