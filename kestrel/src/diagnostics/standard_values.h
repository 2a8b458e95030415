// Standard-codec values (what the embedder's method channels carry) as
// tagged values, for replies to the host: texts become UTF-16, typed
// lists become lists, map keys that are not texts take a text form.
//
//   tk::StandardList steps = co_await BootTrace::snapshot();
//   reply.set("steps", toTaggedValue(tk::StandardValue(std::move(steps))));
#pragma once

#include "kestrel/src/comm/tagged_values.h"
#include "toolkit/services/standard_codec.h"

namespace kestrel {

TaggedValue toTaggedValue(const tk::StandardValue& value);

}  // namespace kestrel
