// What a decoder may throw at malformed input: the wire's own errors. Any
// other exception, like a crash, is a finding.
#pragma once

#include "kestrel/src/comm/widget_wire.h"
#include "toolkit/foundation/errors.h"

namespace kestrel::fuzz {

template <class F>
void expectWireErrorsOnly(F&& f) {
  try {
    f();
  } catch (const tk::FormatError&) {
  } catch (const tk::StateError&) {
  } catch (const tk::ArgumentError&) {
  } catch (const WireUnknownProperty&) {
  }
}

}  // namespace kestrel::fuzz
