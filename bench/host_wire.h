// The renderer's end of the loopback host in a benchmark: the comm service
// on the host's port and the host's wire messages applied to the registry,
// as start-up wires them.
//
//   bench::wireToHost(host.port());
//   spin(bench::hostConnected);
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrel/src/comm/comm_ws.h"
#include "kestrel/src/registry/v_registry.h"

namespace bench {

inline void wireToHost(std::uint16_t port) {
  kestrel::VintraCommService::setPort(port);
  kestrel::VintraCommService::onBytesAt(kestrel::VRegistry::kWireChannel,
                                        [](kestrel::Bytes bytes, std::size_t s, std::size_t e) {
                                          kestrel::VRegistry::instance().applyWire(bytes, s, e);
                                        });
}

inline bool hostConnected() { return kestrel::VintraCommService::firstOpen().isComplete(); }

}  // namespace bench
