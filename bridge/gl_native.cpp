#include "bridge/gl_native.h"

#include <algorithm>
#include <cstdio>

#include <EGL/egl.h>
#include <EGL/eglext.h>
// libGL exports every core entry, framebuffers and buffer objects too.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace quillon {

namespace gl_detail {
namespace {

void log(const char* method, const char* text) {
  std::printf("GLNative.%s: %s\n", method, text);
  std::fflush(stdout);
}

void logEglError(const char* method, const char* what) {
  std::printf("GLNative.%s: %s (EGL error 0x%x)\n", method, what, static_cast<unsigned>(eglGetError()));
  std::fflush(stdout);
}

// Mesa's surfaceless platform: pbuffers on the software renderer, with no
// window system. Initialised once and never terminated, since other code
// in the process may hold the same display.
EGLDisplay surfacelessDisplay() {
  static const EGLDisplay display = [] {
    EGLDisplay found = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (found == EGL_NO_DISPLAY) {
      // An EGL below 1.5 has the extension's entry only.
      const auto getPlatformDisplay =
          reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
      if (getPlatformDisplay != nullptr) {
        found = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
      }
    }
    if (found == EGL_NO_DISPLAY || eglInitialize(found, nullptr, nullptr) != EGL_TRUE) {
      logEglError("Create", "no EGL display on the surfaceless platform");
      return EGL_NO_DISPLAY;
    }
    return found;
  }();
  return display;
}

struct DestroyContext {
  void operator()(EGLContext context) const { eglDestroyContext(surfacelessDisplay(), context); }
};
struct DestroyPbuffer {
  void operator()(EGLSurface pbuffer) const { eglDestroySurface(surfacelessDisplay(), pbuffer); }
};
using ContextHandle = std::unique_ptr<void, DestroyContext>;
using PbufferHandle = std::unique_ptr<void, DestroyPbuffer>;

// Binds desktop GL as the thread's EGL API for one call, then puts back
// the caller's: the bound API is per thread and may be the caller's GLES.
class OpenGlApi {
 public:
  OpenGlApi() : previous_(eglQueryAPI()) { eglBindAPI(EGL_OPENGL_API); }
  ~OpenGlApi() { eglBindAPI(previous_); }
  OpenGlApi(const OpenGlApi&) = delete;
  OpenGlApi& operator=(const OpenGlApi&) = delete;

 private:
  const EGLenum previous_;
};

EGLint configValue(EGLDisplay display, EGLConfig config, EGLint attribute) {
  EGLint value = 0;
  eglGetConfigAttrib(display, config, attribute, &value);
  return value;
}

std::optional<EGLConfig> chooseConfig(EGLDisplay display, const std::vector<EGLint>& attributes,
                                      const GlSettings& settings) {
  EGLint count = 0;
  if (eglChooseConfig(display, attributes.data(), nullptr, 0, &count) != EGL_TRUE || count <= 0) return std::nullopt;
  std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
  if (eglChooseConfig(display, attributes.data(), configs.data(), count, &count) != EGL_TRUE || count <= 0) {
    return std::nullopt;
  }
  configs.resize(static_cast<std::size_t>(count));
  // EGL lists deeper colour first; 8 bits a channel is what GLCanvas
  // expects, and what GL reads back as BGRA without a slow conversion.
  const bool deeper = settings[kGlRedSize] > 8 || settings[kGlGreenSize] > 8 || settings[kGlBlueSize] > 8;
  if (!deeper) {
    const auto eightBits = std::find_if(configs.begin(), configs.end(), [&](EGLConfig config) {
      return configValue(display, config, EGL_RED_SIZE) == 8 && configValue(display, config, EGL_GREEN_SIZE) == 8 &&
             configValue(display, config, EGL_BLUE_SIZE) == 8;
    });
    if (eightBits != configs.end()) return *eightBits;
  }
  return configs.front();
}

// Mesa makes pbuffers of any size and fails only when it first draws, so
// the config's limits are checked here.
PbufferHandle makePbuffer(const char* method, EGLDisplay display, EGLConfig config, std::int32_t width,
                          std::int32_t height) {
  const EGLint maxWidth = configValue(display, config, EGL_MAX_PBUFFER_WIDTH);
  const EGLint maxHeight = configValue(display, config, EGL_MAX_PBUFFER_HEIGHT);
  const EGLint maxPixels = configValue(display, config, EGL_MAX_PBUFFER_PIXELS);
  const bool tooLarge = width > maxWidth || height > maxHeight ||
                        (maxPixels > 0 && std::int64_t{width} * height > std::int64_t{maxPixels});
  const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  PbufferHandle pbuffer(tooLarge ? EGL_NO_SURFACE : eglCreatePbufferSurface(display, config, attributes));
  if (!pbuffer) std::printf("GLNative.%s: no pbuffer of %dx%d\n", method, width, height);
  std::fflush(stdout);
  return pbuffer;
}

bool isCurrentContext(EGLContext context) {
  const OpenGlApi api;
  return eglGetCurrentContext() == context;
}

void releaseCurrent() {
  const EGLDisplay display = eglGetCurrentDisplay();
  if (display != EGL_NO_DISPLAY) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace

class Surface {
 public:
  Surface(EGLConfig config, ContextHandle context, PbufferHandle pbuffer, std::int32_t width, std::int32_t height)
      : config(config), context(std::move(context)), pbuffer(std::move(pbuffer)), width(width), height(height) {}

  const EGLConfig config;
  const ContextHandle context;
  // Guards what follows: SetSize may come from another thread than Swap.
  std::mutex lock;
  PbufferHandle pbuffer;
  std::int32_t width;
  std::int32_t height;
  // The read-back buffer, kept between swaps: a fresh one each frame
  // would cost more than the read itself.
  std::vector<std::uint32_t> scratch;
};

namespace {

// Makes a surface current on this thread for one swap and then puts back
// what the thread had: another context with its surfaces, or none. What
// was current is read under the caller's own API.
class BorrowedCurrent {
 public:
  explicit BorrowedCurrent(const Surface& surface)
      : display_(eglGetCurrentDisplay()),
        context_(eglGetCurrentContext()),
        draw_(eglGetCurrentSurface(EGL_DRAW)),
        read_(eglGetCurrentSurface(EGL_READ)) {
    if (context_ == surface.context.get() && draw_ == surface.pbuffer.get() && read_ == surface.pbuffer.get()) {
      current_ = true;
      return;
    }
    current_ = eglMakeCurrent(surfacelessDisplay(), surface.pbuffer.get(), surface.pbuffer.get(),
                              surface.context.get()) == EGL_TRUE;
    // The surface's own context on an older pbuffer stays on the new one.
    restore_ = current_ && context_ != surface.context.get();
  }
  ~BorrowedCurrent() {
    if (!restore_) return;
    if (context_ == EGL_NO_CONTEXT) {
      eglMakeCurrent(surfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    } else {
      eglMakeCurrent(display_, draw_, read_, context_);
    }
  }
  BorrowedCurrent(const BorrowedCurrent&) = delete;
  BorrowedCurrent& operator=(const BorrowedCurrent&) = delete;

  bool current() const { return current_; }

 private:
  const EGLDisplay display_;
  const EGLContext context_;
  const EGLSurface draw_;
  const EGLSurface read_;
  const OpenGlApi api_;
  bool current_ = false;
  bool restore_ = false;
};

// The read state a swap changes, saved and put back so that the host's
// own rendering state is undisturbed.
struct PackState {
  GLint readBuffer = 0;
  GLint packBuffer = 0;
  GLint alignment = 4;
  GLint rowLength = 0;
  GLint skipRows = 0;
  GLint skipPixels = 0;
};

PackState savePackState() {
  PackState state;
  glGetIntegerv(GL_READ_BUFFER, &state.readBuffer);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &state.packBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &state.alignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &state.rowLength);
  glGetIntegerv(GL_PACK_SKIP_ROWS, &state.skipRows);
  glGetIntegerv(GL_PACK_SKIP_PIXELS, &state.skipPixels);
  return state;
}

void applyPackState(const PackState& state) {
  glPixelStorei(GL_PACK_ALIGNMENT, state.alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, state.rowLength);
  glPixelStorei(GL_PACK_SKIP_ROWS, state.skipRows);
  glPixelStorei(GL_PACK_SKIP_PIXELS, state.skipPixels);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(state.packBuffer));
}

// Reads the window-system buffer, whatever framebuffer the host has bound,
// then hands the rows over top first.
void readBack(Surface& surface, GlPixelRows& rows, std::int32_t width, std::int32_t height) {
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  const PackState saved = savePackState();
  applyPackState(PackState{});
  // A pbuffer has one colour buffer, its back buffer.
  glReadBuffer(GL_BACK);
  const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (surface.scratch.size() < count) surface.scratch.resize(count);
  glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, surface.scratch.data());
  glReadBuffer(static_cast<GLenum>(saved.readBuffer));
  applyPackState(saved);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  // GL's row 0 is the bottom one.
  const auto rowLength = static_cast<std::size_t>(width);
  for (std::int32_t row = 0; row < height; ++row) {
    rows.row(row, surface.scratch.data() + static_cast<std::size_t>(height - 1 - row) * rowLength, width);
  }
}

}  // namespace
}  // namespace gl_detail

using gl_detail::Surface;

GlSettings glSettingsOf(std::span<const std::int32_t> values) {
  GlSettings settings{};
  std::copy_n(values.begin(), std::min(values.size(), settings.size()), settings.begin());
  return settings;
}

std::optional<std::vector<std::int32_t>> glConfigAttributes(const GlSettings& settings) {
  if (settings[kGlStereo] != 0) return std::nullopt;
  std::vector<std::int32_t> attributes{EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT};
  const auto askFor = [&](EGLint attribute, std::int32_t value) {
    if (value <= 0) return;
    attributes.push_back(attribute);
    attributes.push_back(value);
  };
  askFor(EGL_RED_SIZE, settings[kGlRedSize]);
  askFor(EGL_GREEN_SIZE, settings[kGlGreenSize]);
  askFor(EGL_BLUE_SIZE, settings[kGlBlueSize]);
  askFor(EGL_ALPHA_SIZE, settings[kGlAlphaSize]);
  askFor(EGL_DEPTH_SIZE, settings[kGlDepthSize]);
  askFor(EGL_STENCIL_SIZE, settings[kGlStencilSize]);
  askFor(EGL_SAMPLE_BUFFERS, settings[kGlSampleBuffers]);
  askFor(EGL_SAMPLES, settings[kGlSamples]);
  attributes.push_back(EGL_NONE);
  return attributes;
}

bool glAsksForAccumulation(const GlSettings& settings) {
  return settings[kGlAccumRedSize] > 0 || settings[kGlAccumGreenSize] > 0 || settings[kGlAccumBlueSize] > 0 ||
         settings[kGlAccumAlphaSize] > 0;
}

GlSurfaces& GlSurfaces::instance() {
  // Never destroyed: surfaces the host still holds at exit stay valid for
  // threads that are still rendering.
  static GlSurfaces* const surfaces = new GlSurfaces();
  return *surfaces;
}

std::shared_ptr<Surface> GlSurfaces::find(std::int64_t handle) const {
  if (handle <= 0) return nullptr;
  const std::lock_guard hold(lock_);
  const auto found = live_.find(handle);
  return found != live_.end() ? found->second : nullptr;
}

std::int64_t GlSurfaces::create(const GlSettings& settings, std::int64_t share, std::int32_t width,
                                std::int32_t height) {
  using namespace gl_detail;
  const EGLDisplay display = surfacelessDisplay();
  if (display == EGL_NO_DISPLAY) return 0;
  if (glAsksForAccumulation(settings)) log("Create", "EGL has no accumulation buffers; their sizes are ignored");
  const auto attributes = glConfigAttributes(settings);
  const auto config = attributes ? chooseConfig(display, *attributes, settings) : std::nullopt;
  if (!config) {
    log("Create", "no EGL config for the settings");
    return 0;
  }
  const std::shared_ptr<Surface> shared = find(share);
  const OpenGlApi api;
  ContextHandle context(eglCreateContext(display, *config, shared ? shared->context.get() : EGL_NO_CONTEXT, nullptr));
  if (!context) {
    logEglError("Create", "no GL context");
    return 0;
  }
  const std::int32_t surfaceWidth = std::max(width, 1);
  const std::int32_t surfaceHeight = std::max(height, 1);
  PbufferHandle pbuffer = makePbuffer("Create", display, *config, surfaceWidth, surfaceHeight);
  if (!pbuffer) return 0;
  auto surface =
      std::make_shared<Surface>(*config, std::move(context), std::move(pbuffer), surfaceWidth, surfaceHeight);
  const std::lock_guard hold(lock_);
  const std::int64_t handle = ++lastHandle_;
  live_.emplace(handle, std::move(surface));
  return handle;
}

bool GlSurfaces::setSize(std::int64_t handle, std::int32_t width, std::int32_t height) {
  using namespace gl_detail;
  const auto surface = find(handle);
  if (!surface) return false;
  const std::lock_guard hold(surface->lock);
  const std::int32_t newWidth = std::max(width, 1);
  const std::int32_t newHeight = std::max(height, 1);
  PbufferHandle pbuffer = makePbuffer("SetSize", surfacelessDisplay(), surface->config, newWidth, newHeight);
  if (!pbuffer) return false;
  // Current here, the context moves to the new pbuffer at once; current on
  // another thread, it moves at that thread's next MakeCurrent or Swap, and
  // EGL keeps the old one until then.
  if (isCurrentContext(surface->context.get())) {
    eglMakeCurrent(surfacelessDisplay(), pbuffer.get(), pbuffer.get(), surface->context.get());
  }
  surface->pbuffer = std::move(pbuffer);
  surface->width = newWidth;
  surface->height = newHeight;
  surface->scratch = {};
  return true;
}

void GlSurfaces::makeCurrent(std::int64_t handle) {
  using namespace gl_detail;
  // Left bound: the host's GL calls and EGL queries that follow are desktop GL's.
  eglBindAPI(EGL_OPENGL_API);
  if (handle == 0) {
    releaseCurrent();
    return;
  }
  const auto surface = find(handle);
  if (!surface) return;
  const std::lock_guard hold(surface->lock);
  if (eglMakeCurrent(surfacelessDisplay(), surface->pbuffer.get(), surface->pbuffer.get(), surface->context.get()) !=
      EGL_TRUE) {
    logEglError("MakeCurrent", "the context cannot be made current on this thread");
  }
}

bool GlSurfaces::isCurrent(std::int64_t handle) const {
  const auto surface = find(handle);
  return surface && gl_detail::isCurrentContext(surface->context.get());
}

bool GlSurfaces::swap(std::int64_t handle, GlPixelRows* rows, std::int32_t width, std::int32_t height) {
  const auto surface = find(handle);
  if (!surface) return false;
  const std::lock_guard hold(surface->lock);
  const gl_detail::BorrowedCurrent current(*surface);
  if (!current.current()) return false;
  // In 64 bits: width × height in 32 wraps for large sizes.
  const bool fits = width > 0 && height > 0 && width <= surface->width && height <= surface->height &&
                    std::int64_t{width} * height <= static_cast<std::int64_t>(rows ? rows->capacity() : 0);
  if (rows != nullptr && fits) gl_detail::readBack(*surface, *rows, width, height);
  glFlush();
  return rows != nullptr && fits;
}

void GlSurfaces::destroy(std::int64_t handle) {
  std::shared_ptr<Surface> surface;
  {
    const std::lock_guard hold(lock_);
    const auto found = live_.find(handle);
    if (found == live_.end()) return;
    surface = std::move(found->second);
    live_.erase(found);
  }
  const std::lock_guard hold(surface->lock);
  if (gl_detail::isCurrentContext(surface->context.get())) {
    const gl_detail::OpenGlApi api;
    gl_detail::releaseCurrent();
  }
  // The context and pbuffer go with the last reference; EGL defers them
  // while they are current on another thread.
}

}  // namespace quillon
