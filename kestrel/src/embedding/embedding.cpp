// The renderer's side of kestrel/embedding.h.
#include "kestrel/embedding.h"

#include <SDL2/SDL_events.h>

#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kestrel/src/app/main.h"
#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/log.h"
#include "toolkit/services/binary_messenger.h"
#include "toolkit/views/hosted_view.h"

struct kestrel_engine {
  explicit kestrel_engine(std::vector<std::string> arguments) : engine(std::move(arguments)) {}
  tk::Engine engine;
  kestrel_embedder embedder{};
  kestrel_view_config view{};
  std::atomic<std::uint64_t> nextToken{1};
};

namespace kestrel::embedding {

namespace {

// What an embedded engine keeps in its context: its view and the answers
// that the embedder still owes the renderer.
struct Embedded {
  std::unique_ptr<tk::HostedView> view;
  std::map<std::uint64_t, tk::Completer<tk::BinaryReply>> pending;
};

void openView(kestrel_engine* e) {
  // The messengers outlive the view.
  tk::EngineMessengers::instance();
  Embedded& embedded = tk::EngineContext::current().get<Embedded>();
  const kestrel_view_config& config = e->view;
  const double ratio = config.device_pixel_ratio > 0 ? config.device_pixel_ratio : 1.0;
  const kestrel_embedder embedder = e->embedder;
  embedded.view = std::make_unique<tk::HostedView>(
      tk::Size{static_cast<double>(config.width), static_cast<double>(config.height)}, ratio,
      [embedder](const tk::Surface& pixels, const tk::PixelRect& damage) {
        if (embedder.frame == nullptr) return;
        pixels.flush();
        embedder.frame(embedder.user, pixels.data(), pixels.width(), pixels.height(), pixels.stride(), damage.x,
                       damage.y, damage.width, damage.height);
      });
  embedded.view->setBackground(tk::Color(config.background));
}

}  // namespace

}  // namespace kestrel::embedding

using kestrel::embedding::Embedded;

extern "C" {

kestrel_engine* kestrel_engine_create(const char* const* arguments, int count, const kestrel_view_config* view,
                                      const kestrel_embedder* embedder) {
  if (view == nullptr || embedder == nullptr || count < 0) return nullptr;
  try {
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.emplace_back(arguments[i] != nullptr ? arguments[i] : "");
    auto e = std::make_unique<kestrel_engine>(args);
    e->embedder = *embedder;
    e->view = *view;
    return e.release();
  } catch (const std::exception& error) {
    tk::logLine(std::string("[embedding] no engine: ") + error.what());
    return nullptr;
  }
}

void kestrel_engine_run(kestrel_engine* e) {
  if (e == nullptr) return;
  try {
    e->engine.start([e](const std::vector<std::string>& entry) {
      kestrel::embedding::openView(e);
      kestrel::runMain(entry);
    });
  } catch (const std::exception& error) {
    tk::logLine(std::string("[embedding] the engine did not start: ") + error.what());
  }
}

void kestrel_engine_listen(kestrel_engine* e, const char* channel) {
  if (e == nullptr || channel == nullptr) return;
  e->engine.postToUi([e, name = std::string(channel)] {
    tk::EngineMessengers::instance().embedder.setMessageHandler(name, [e, name](tk::ByteBuffer message) {
      Embedded& embedded = tk::EngineContext::current().get<Embedded>();
      const std::uint64_t token = e->nextToken++;
      tk::Completer<tk::BinaryReply> answer;
      embedded.pending.emplace(token, answer);
      if (e->embedder.message != nullptr) {
        e->embedder.message(e->embedder.user, name.c_str(), message.data(), message.size(), token);
      } else {
        embedded.pending.erase(token);
        answer.complete(std::nullopt);
      }
      return answer.future();
    });
  });
}

void kestrel_engine_reply(kestrel_engine* e, uint64_t token, const uint8_t* bytes, size_t size) {
  if (e == nullptr) return;
  tk::BinaryReply reply;
  if (bytes != nullptr) reply = tk::ByteBuffer(bytes, bytes + size);
  e->engine.postToUi([token, reply = std::move(reply)]() mutable {
    Embedded& embedded = tk::EngineContext::current().get<Embedded>();
    const auto found = embedded.pending.find(token);
    if (found == embedded.pending.end()) return;
    tk::Completer<tk::BinaryReply> answer = found->second;
    embedded.pending.erase(found);
    answer.complete(std::move(reply));
  });
}

void kestrel_engine_send(kestrel_engine* e, const char* channel, const uint8_t* bytes, size_t size) {
  if (e == nullptr || channel == nullptr) return;
  tk::ByteBuffer message;
  if (bytes != nullptr) message.assign(bytes, bytes + size);
  e->engine.postToUi([name = std::string(channel), message = std::move(message)]() mutable {
    tk::EngineMessengers::instance().embedder.send(name, std::move(message));
  });
}

void kestrel_engine_invoke(kestrel_engine* e, const char* channel, const uint8_t* bytes, size_t size,
                           kestrel_answer answer, void* user) {
  if (e == nullptr || channel == nullptr) return;
  tk::ByteBuffer message;
  if (bytes != nullptr) message.assign(bytes, bytes + size);
  e->engine.postToUi([name = std::string(channel), message = std::move(message), answer, user]() mutable {
    const tk::Future<tk::BinaryReply> reply = tk::EngineMessengers::instance().renderer.send(name, std::move(message));
    reply.onComplete([reply, answer, user] {
      if (answer == nullptr) return;
      const tk::BinaryReply& bytes = reply.get();
      if (bytes) {
        answer(user, bytes->data(), bytes->size());
      } else {
        answer(user, nullptr, 0);
      }
    });
  });
}

void kestrel_engine_events(kestrel_engine* e, const SDL_Event* events, int count) {
  if (e == nullptr || events == nullptr || count <= 0) return;
  std::vector<SDL_Event> copied(events, events + count);
  e->engine.postToUi([copied = std::move(copied)] {
    Embedded& embedded = tk::EngineContext::current().get<Embedded>();
    if (embedded.view) embedded.view->handleSdlEvents(copied);
  });
}

void kestrel_engine_shutdown(kestrel_engine* e) {
  if (e == nullptr) return;
  std::unique_ptr<kestrel_engine> owned(e);
  owned->engine.shutdown();
}

}  // extern "C"
