// The renderer's side of kestrel/embedding.h.
#include "kestrel/embedding.h"

#include <SDL2/SDL_events.h>

#include <atomic>
#include <exception>
#include <functional>
#include <future>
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
  std::atomic<bool> multiView{false};
  std::atomic<bool> running{false};
};

namespace kestrel::embedding {

namespace {

// What an embedded engine keeps in its context: its views and the answers
// that the embedder still owes the renderer.
struct Embedded {
  std::unique_ptr<tk::HostedView> view;
  std::map<std::int64_t, std::unique_ptr<tk::HostedView>> more;  // by view id
  std::map<std::uint64_t, tk::Completer<tk::BinaryReply>> pending;

  tk::HostedView* find(std::int64_t viewId) {
    if (view && view->viewId() == viewId) return view.get();
    const auto found = more.find(viewId);
    return found != more.end() ? found->second.get() : nullptr;
  }
};

std::unique_ptr<tk::HostedView> makeView(const kestrel_view_config& config, const kestrel_embedder& embedder) {
  const double ratio = config.device_pixel_ratio > 0 ? config.device_pixel_ratio : 1.0;
  auto view = std::make_unique<tk::HostedView>(
      tk::Size{static_cast<double>(config.width), static_cast<double>(config.height)}, ratio,
      [embedder](const tk::Surface& pixels, const tk::PixelRect& damage) {
        if (embedder.frame == nullptr) return;
        pixels.flush();
        embedder.frame(embedder.user, pixels.data(), pixels.width(), pixels.height(), pixels.stride(), damage.x,
                       damage.y, damage.width, damage.height);
      });
  view->setBackground(tk::Color(config.background));
  return view;
}

void openView(kestrel_engine* e) {
  // The messengers outlive the views.
  tk::EngineMessengers::instance();
  tk::EngineContext::current().get<Embedded>().view = makeView(e->view, e->embedder);
}

// Runs `task` on the engine's thread and waits for its answer. Only for
// calls the platform thread makes while the engine runs; the engine's
// callbacks never wait for the platform thread, so this cannot deadlock.
template <class T>
T onEngine(kestrel_engine* e, std::function<T()> task) {
  auto done = std::make_shared<std::promise<T>>();
  e->engine.postToUi([done, task = std::move(task)] {
    try {
      done->set_value(task());
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  return done->get_future().get();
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
    e->running = true;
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

void kestrel_engine_enable_multi_view(kestrel_engine* e) {
  if (e != nullptr) e->multiView = true;
}

int64_t kestrel_engine_add_view(kestrel_engine* e, const kestrel_view_config* view, const kestrel_embedder* embedder) {
  if (e == nullptr || view == nullptr || embedder == nullptr || !e->multiView || !e->running) return -1;
  try {
    return kestrel::embedding::onEngine<std::int64_t>(e, [config = *view, sink = *embedder] {
      Embedded& embedded = tk::EngineContext::current().get<Embedded>();
      std::unique_ptr<tk::HostedView> made = kestrel::embedding::makeView(config, sink);
      const std::int64_t id = made->viewId();
      embedded.more.emplace(id, std::move(made));
      return id;
    });
  } catch (const std::exception& error) {
    tk::logLine(std::string("[embedding] no view: ") + error.what());
    return -1;
  }
}

void kestrel_engine_view_events(kestrel_engine* e, int64_t viewId, const SDL_Event* events, int count) {
  if (e == nullptr || events == nullptr || count <= 0) return;
  std::vector<SDL_Event> copied(events, events + count);
  e->engine.postToUi([viewId, copied = std::move(copied)] {
    if (tk::HostedView* view = tk::EngineContext::current().get<Embedded>().find(viewId)) {
      view->handleSdlEvents(copied);
    }
  });
}

void kestrel_engine_remove_view(kestrel_engine* e, int64_t viewId) {
  if (e == nullptr || !e->running) return;
  kestrel::embedding::onEngine<bool>(e, [viewId] {
    Embedded& embedded = tk::EngineContext::current().get<Embedded>();
    const auto found = embedded.more.find(viewId);
    if (found == embedded.more.end()) return false;
    // Out of the map first: the view's end may run code that looks views up.
    std::unique_ptr<tk::HostedView> gone = std::move(found->second);
    embedded.more.erase(found);
    gone.reset();
    return true;
  });
}

void kestrel_engine_shutdown(kestrel_engine* e) {
  if (e == nullptr) return;
  std::unique_ptr<kestrel_engine> owned(e);
  owned->engine.shutdown();
}

void kestrel_engine_post(kestrel_engine* e, void (*task)(void* user), void* user) {
  if (e == nullptr || task == nullptr) return;
  e->engine.postToUi([task, user] { task(user); });
}

}  // extern "C"
