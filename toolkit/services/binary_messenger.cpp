/*
 * Delivers messages between two paired messengers on the event loop and carries replies or errors
 * back through futures. Neither side owns the other: each holds a weak handle that expires when
 * its peer is destroyed, and a send looks at it only on delivery.
 */
#include "toolkit/services/binary_messenger.h"

#include "toolkit/embedder/engine.h"

namespace tk {

BinaryMessenger::~BinaryMessenger() {
  // The peer's peerSelf_ needs no reset, as it expires together with self_.
  if (auto peer = peerSelf_.lock()) (*peer)->peer_ = nullptr;
}

void BinaryMessenger::connect(BinaryMessenger& a, BinaryMessenger& b) {
  a.peer_ = &b;
  a.peerSelf_ = b.self_;
  b.peer_ = &a;
  b.peerSelf_ = a.self_;
}

void BinaryMessenger::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

Future<BinaryReply> BinaryMessenger::send(const std::string& channel, ByteBuffer message) {
  Completer<BinaryReply> reply;
  std::weak_ptr<BinaryMessenger*> peer = peerSelf_;
  // The message and channel are owned by the closure, since the caller's may be gone by then.
  Loop::current().nextTurn([peer, channel, message = std::move(message), reply]() mutable {
    const auto target = peer.lock();
    if (!target) {
      reply.complete(std::nullopt);
      return;
    }
    Future<BinaryReply> answer = (*target)->handleIncoming(channel, std::move(message));
    answer.onComplete([answer, reply]() mutable {
      if (answer.hasError()) {
        try {
          // Rethrows the stored error so that current_exception can pass it on to the sender.
          answer.get();
        } catch (...) {
          reply.completeError(std::current_exception());
        }
        return;
      }
      reply.complete(answer.get());
    });
  });
  return reply.future();
}

Future<BinaryReply> BinaryMessenger::handleIncoming(const std::string& channel, ByteBuffer message) {
  const auto it = handlers_.find(channel);
  if (it == handlers_.end()) return Future<BinaryReply>::value(std::nullopt);
  const BinaryMessageHandler handler = it->second;  // the handler may replace itself
  try {
    return handler(std::move(message));
  } catch (...) {
    // A handler that throws looks to the sender like one whose future failed.
    return Future<BinaryReply>::failed(std::current_exception());
  }
}

EngineMessengers& EngineMessengers::instance() { return EngineContext::current().get<EngineMessengers>(); }

}  // namespace tk
