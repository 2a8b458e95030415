// The base of the bridge's context objects, the ones a Java handle stands
// for. The exports call these operations; the base answers each neutrally,
// so a context kind overrides only what it has. The order is the contract's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quillon {

struct Origin {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class QuillonSurface {
 public:
  QuillonSurface() = default;
  virtual ~QuillonSurface() = default;
  QuillonSurface(const QuillonSurface&) = delete;
  QuillonSurface& operator=(const QuillonSurface&) = delete;

  // The native window (an X11 window id), none without one.
  virtual std::optional<std::uint64_t> getView() { return std::nullopt; }
  virtual void setBounds(std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t /*w*/, std::int32_t /*h*/,
                         std::int32_t /*vx*/, std::int32_t /*vy*/, std::int32_t /*vw*/, std::int32_t /*vh*/) {}
  virtual std::int32_t pump() { return 0; }
  virtual void waitForEvent(std::int32_t /*millis*/) {}
  virtual void setTitle(const std::string& /*title*/) {}
  virtual void setState(std::int32_t /*state*/) {}
  virtual void setVisible(bool /*visible*/) {}
  virtual void setOwner(QuillonSurface* /*owner*/) {}
  virtual std::optional<Origin> origin() { return std::nullopt; }
  virtual bool isActive() { return false; }
  virtual void dispose() {}

  // Not the host's: ends the context's engine and joins its thread, the
  // window left as it is. Any thread, once the host's UI thread pumps no
  // more (the JVM's shutdown).
  virtual void stopEngine() {}
};

}  // namespace quillon
