// Binary messages on named channels between the renderer and our embedder,
// in process. Each side has a messenger; a message sent on one side reaches
// the handler of that channel on the other side in a later loop turn, and
// its reply comes back as the future's value. An absent reply means that
// the other side has no handler for the channel.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/foundation/future.h"
#include "toolkit/services/standard_codec.h"

namespace tk {

using BinaryReply = std::optional<ByteBuffer>;
using BinaryMessageHandler = std::function<Future<BinaryReply>(ByteBuffer message)>;

class BinaryMessenger {
 public:
  BinaryMessenger() = default;
  BinaryMessenger(const BinaryMessenger&) = delete;
  BinaryMessenger& operator=(const BinaryMessenger&) = delete;
  ~BinaryMessenger();

  // Pairs two messengers both ways.
  static void connect(BinaryMessenger& a, BinaryMessenger& b);

  // A null handler removes the channel's handler.
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler);
  bool hasMessageHandler(const std::string& channel) const { return handlers_.count(channel) != 0; }

  // To the peer's handler. Without a peer the reply is absent.
  Future<BinaryReply> send(const std::string& channel, ByteBuffer message);
  // A message from the peer, to this side's handler.
  Future<BinaryReply> handleIncoming(const std::string& channel, ByteBuffer message);

 private:
  std::map<std::string, BinaryMessageHandler> handlers_;
  BinaryMessenger* peer_ = nullptr;
  std::shared_ptr<BinaryMessenger*> self_ = std::make_shared<BinaryMessenger*>(this);
  std::weak_ptr<BinaryMessenger*> peerSelf_;
};

// The engine's pair: the renderer's side and the embedder's side.
struct EngineMessengers {
  EngineMessengers() { BinaryMessenger::connect(renderer, embedder); }
  static EngineMessengers& instance();

  BinaryMessenger renderer;
  BinaryMessenger embedder;
};

}  // namespace tk
