/*
 * Moves plain text between UTF-16 callers and SDL's two UTF-8 selections. The four public methods
 * differ only in a flag that picks the selection; set and get wrap the SDL call in a job, and run
 * hands that job to the platform runner or calls it at once. The job posts its outcome back to the
 * loop that was current when the request was made, and the future completes there.
 */
#include "toolkit/services/clipboard.h"

#include <SDL2/SDL_clipboard.h>
#include <SDL2/SDL_error.h>
#include <SDL2/SDL_stdinc.h>

#include <memory>

#include "toolkit/embedder/engine.h"
#include "toolkit/foundation/errors.h"
#include "toolkit/foundation/utf.h"

namespace tk {

namespace {

struct SdlFree {
  void operator()(char* p) const { SDL_free(p); }
};

}  // namespace

Clipboard& Clipboard::instance() { return EngineContext::current().get<Clipboard>(); }

void Clipboard::run(std::function<void()> job) {
  if (runner_) {
    runner_(std::move(job));
  } else {
    job();
  }
}

Future<void> Clipboard::setText(std::u16string text) { return set(std::move(text), false); }
Future<std::optional<std::u16string>> Clipboard::getText() { return get(false); }
Future<void> Clipboard::setPrimaryText(std::u16string text) { return set(std::move(text), true); }
Future<std::optional<std::u16string>> Clipboard::getPrimaryText() { return get(true); }

Future<void> Clipboard::set(std::u16string text, bool primary) {
  Completer<void> done;
  Loop* loop = &Loop::current();
  // The text is converted before the job is queued and travels inside it, since the job may run
  // after this call has returned.
  run([loop, done, primary, utf8 = utf16ToUtf8(text)]() mutable {
    const bool ok = (primary ? SDL_SetPrimarySelectionText(utf8.c_str()) : SDL_SetClipboardText(utf8.c_str())) == 0;
    // SDL keeps its error text per thread, so it is read inside the job, right after the failed
    // call.
    const std::string error = ok ? std::string() : std::string(SDL_GetError());
    loop->postFromAnyThread([done, ok, error]() mutable {
      if (ok) {
        done.complete();
      } else {
        done.completeError(std::make_exception_ptr(StateError("Clipboard refused the text: " + error)));
      }
    });
  });
  return done.future();
}

Future<std::optional<std::u16string>> Clipboard::get(bool primary) {
  Completer<std::optional<std::u16string>> done;
  Loop* loop = &Loop::current();
  run([loop, done, primary]() mutable {
    std::optional<std::string> text;
    if ((primary ? SDL_HasPrimarySelectionText() : SDL_HasClipboardText()) == SDL_TRUE) {
      const std::unique_ptr<char, SdlFree> raw(primary ? SDL_GetPrimarySelectionText() : SDL_GetClipboardText());
      // SDL returns an empty string when it fails, so empty text counts as absent. The copy is
      // needed because raw frees SDL's buffer at the end of this block.
      if (raw && raw.get()[0] != '\0') text = std::string(raw.get());
    }
    loop->postFromAnyThread([done, text]() mutable {
      done.complete(text ? std::optional<std::u16string>(utf8ToUtf16(*text)) : std::nullopt);
    });
  });
  return done.future();
}

}  // namespace tk
