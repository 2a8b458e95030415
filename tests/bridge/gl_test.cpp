// Offscreen GL surfaces: the core driven in this process on Mesa's
// surfaceless EGL, and GLNative's exports in a real JVM started without an
// X display, drawing through the test library GlPaint.
#include "tests/bridge/bridge_fixture.h"

#include <cstdlib>
#include <optional>
#include <thread>

#include "bridge/gl_native.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

namespace kestrel {
namespace {

using bridge_testing::Harness;
using quillon::GlPixelRows;
using quillon::GlSettings;
using quillon::glSettingsOf;
using quillon::GlSurfaces;

// Takes its own vector, so a case can pass a braced list or a named one. Lists shorter than
// fourteen values are fine: the cases below expect the absent ones to count as 0.
GlSettings settings(std::vector<std::int32_t> values) { return glSettingsOf(values); }

// Builds the whole list the core should answer: the fixed pbuffer and OpenGL pairs first, then
// `asks`, then the EGL_NONE that ends an EGL attribute list. With no asks that leaves five values.
std::vector<std::int32_t> pbufferAsking(std::vector<std::int32_t> asks) {
  std::vector<std::int32_t> list{EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT};
  list.insert(list.end(), asks.begin(), asks.end());
  list.push_back(EGL_NONE);
  return list;
}

// Checks the translation alone and makes no surface. As the cases show, the values are, by index:
// 0 double buffer, 1 stereo, 2 to 5 red, green, blue and alpha, 6 depth, 7 stencil, 8 to 11
// accumulation, 12 sample buffers, 13 samples.
TEST(GlConfig, SettingsBecomeEglConfigAttributes) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> glData;
    // nullopt means that the settings are refused, which differs from a list that asks for nothing
    // beyond a pbuffer.
    std::optional<std::vector<std::int32_t>> attributes;
    bool accumulation;
  };
  // Indices 14 to 19 keep the surplus 7s. Index 6, the depth, is then set to 16, so that the
  // expected list also proves the leading values were read.
  std::vector<std::int32_t> twenty(20, 7);
  std::fill(twenty.begin(), twenty.begin() + 14, 0);
  twenty[6] = 16;
  const Case cases[] = {
      {"all zero", {}, pbufferAsking({}), false},
      {"double buffer alone: a pbuffer has one colour buffer", {1}, pbufferAsking({}), false},
      {"rgba 8, depth 24",
       {0, 0, 8, 8, 8, 8, 24},
       pbufferAsking({EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8, EGL_DEPTH_SIZE, 24}),
       false},
      {"each colour its own size",
       {0, 0, 5, 6, 4},
       pbufferAsking({EGL_RED_SIZE, 5, EGL_GREEN_SIZE, 6, EGL_BLUE_SIZE, 4}),
       false},
      {"stencil and samples",
       {0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1, 4},
       pbufferAsking({EGL_STENCIL_SIZE, 8, EGL_SAMPLE_BUFFERS, 1, EGL_SAMPLES, 4}),
       false},
      {"negative sizes ask for nothing", {0, 0, -8, -1, -1, -8, -24, -8, 0, 0, 0, 0, -1, -4}, pbufferAsking({}), false},
      {"accumulation sizes are ignored", {0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8}, pbufferAsking({}), true},
      {"accumulation alpha alone", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8}, pbufferAsking({}), true},
      {"stereo has no config", {0, 1, 8, 8, 8}, std::nullopt, false},
      {"ten values: the rest count as 0",
       {0, 0, 8, 8, 8, 0, 0, 0, 0, 0},
       pbufferAsking({EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8}),
       false},
      {"twenty values: the first 14 count", twenty, pbufferAsking({EGL_DEPTH_SIZE, 16}), false},
  };
  for (const Case& c : cases) {
    const GlSettings s = settings(c.glData);
    // The vectors are compared element by element, so the order of the pairs counts: a case must
    // list its asks as the core emits them, colours, depth, stencil, then samples.
    EXPECT_EQ(quillon::glConfigAttributes(s), c.attributes) << c.name;
    EXPECT_EQ(quillon::glAsksForAccumulation(s), c.accumulation) << c.name;
  }
}

// The read-back's destination: a plain buffer that counts the rows it got.
class Pixels final : public GlPixelRows {
 public:
  // The fill value is none of the colours the tests paint, so an entry that no row reached stands
  // out in a comparison.
  explicit Pixels(std::size_t capacity) : values(capacity, 0xDEADBEEF) {}
  std::size_t capacity() const override { return values.size(); }
  // Packs the rows without gaps: with width 3, row 1 starts at entry 3. The index is widened
  // before the multiplication, so the offset isn't computed in 32 bits. Nothing here checks the
  // bounds; the copy relies on swap comparing the size with capacity() before it hands over a row.
  void row(std::int32_t index, const std::uint32_t* row, std::int32_t width) override {
    std::copy(row, row + width, values.begin() + static_cast<std::ptrdiff_t>(index) * width);
    ++rows;
  }
  std::vector<std::uint32_t> values;
  // Lets a test tell a swap that refused up front from one that wrote some rows and then failed.
  int rows = 0;
};

// Takes the colour apart as ARGB: for 0xFFFF0000 the shift by 16 gives 0xFF, so red is 1.0.
// glClear obeys the scissor test, so this fills the whole buffer only while that test is off.
void clearTo(std::uint32_t argb) {
  const auto channel = [&](int shift) { return static_cast<GLfloat>((argb >> shift) & 0xFF) / 255.0f; };
  glClearColor(channel(16), channel(8), channel(0), channel(24));
  glClear(GL_COLOR_BUFFER_BIT);
}

// Uses the scissor box to hold the clear to one pixel, counted from the bottom left. The test must
// be turned off again, or the next clearTo would touch this pixel alone.
void paintPixel(GLint x, GLint y, std::uint32_t argb) {
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, y, 1, 1);
  clearTo(argb);
  glDisable(GL_SCISSOR_TEST);
}

// If GL rejects the name it writes nothing, and the -1 stays to fail the comparison.
GLint integer(GLenum name) {
  GLint value = -1;
  glGetIntegerv(name, &value);
  return value;
}

// Opaque ARGB, the layout in which swap hands pixels back, so painted and read values compare
// directly.
constexpr std::uint32_t kRed = 0xFFFF0000;
constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kBlue = 0xFF0000FF;

// The core in this process; every surface a test makes goes at its end.
class GlCore : public ::testing::Test {
 protected:
  // Releases this thread's context first, so that no surface is destroyed while current here. A
  // handle the test already destroyed is still in made_; destroying it again has no effect, as
  // HandlesNameOnlyLiveSurfaces checks.
  ~GlCore() override {
    GlSurfaces::instance().makeCurrent(0);
    for (const std::int64_t handle : made_) GlSurfaces::instance().destroy(handle);
  }
  // Answers 0 when the core refuses, and then records nothing. A share of 0 means that the new
  // context shares with no other.
  std::int64_t make(std::int32_t width, std::int32_t height, const GlSettings& s = {}, std::int64_t share = 0) {
    const std::int64_t handle = GlSurfaces::instance().create(s, share, width, height);
    if (handle != 0) made_.push_back(handle);
    return handle;
  }
  // One instance serves the whole process, so a surface left behind by one test would still exist
  // in the next.
  GlSurfaces& gl = GlSurfaces::instance();

 private:
  std::vector<std::int64_t> made_;
};

// Asks the live context what it really got, where GlConfig above checks only the attribute list.
TEST_F(GlCore, ConfigsMeetTheSettingsWithEightBitsAChannel) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> glData;
    bool made;
    GLint depth, stencil, samples;
  };
  const Case cases[] = {
      {"all zero", {}, true, 0, 0, 0},
      {"double buffered", {1}, true, 0, 0, 0},
      {"rgba 8, depth 24, stencil 8", {1, 0, 8, 8, 8, 8, 24, 8}, true, 24, 8, 0},
      // Without depth: Mesa 22's llvmpipe loses a multisampled depth buffer's
      // memory when the context goes, which the sanitizer build reports.
      {"four samples", {0, 0, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 1, 4}, true, 0, 0, 4},
      {"accumulation asked for", {0, 0, 8, 8, 8, 0, 0, 0, 16, 16, 16, 16}, true, 0, 0, 0},
      {"stereo", {1, 1}, false, 0, 0, 0},
      {"more samples than any config", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 64}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::int64_t handle = make(4, 4, settings(c.glData));
    EXPECT_EQ(handle != 0, c.made) << c.name;
    // A refused surface has no context to query, so its remaining columns are unused.
    if (handle == 0) continue;
    gl.makeCurrent(handle);
    // glGetIntegerv answers for the current context, so the queries below mean nothing unless this
    // holds.
    ASSERT_TRUE(gl.isCurrent(handle)) << c.name;
    // Deeper colour comes first in EGL's order, and is slow to read back.
    EXPECT_EQ(integer(GL_RED_BITS), 8) << c.name;
    EXPECT_EQ(integer(GL_GREEN_BITS), 8) << c.name;
    EXPECT_EQ(integer(GL_BLUE_BITS), 8) << c.name;
    // EGL treats depth and stencil sizes as minimums, so a config may have more than was asked
    // for. The sample count is compared exactly, which also shows that a plain request gets no
    // multisampling.
    EXPECT_GE(integer(GL_DEPTH_BITS), c.depth) << c.name;
    EXPECT_GE(integer(GL_STENCIL_BITS), c.stencil) << c.name;
    EXPECT_EQ(integer(GL_SAMPLES), c.samples) << c.name;
  }
}

TEST_F(GlCore, SwapReadsTheWindowBufferTopRowFirstAndPutsTheReadStateBack) {
  const std::int64_t handle = make(3, 2);
  gl.makeCurrent(handle);
  // Blue everywhere, red at the bottom left and green at the top right: a flipped or mirrored read
  // would give another sequence.
  clearTo(kBlue);
  paintPixel(0, 0, kRed);
  paintPixel(2, 1, kGreen);
  // The host's own read state: a framebuffer object of another colour, a
  // pack buffer and pack settings a plain read would trip on.
  GLuint texture = 0, framebuffer = 0, packBuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The same 3 by 2 as the surface, so a read from the wrong framebuffer would succeed and show up
  // as grey instead of failing.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  clearTo(0xFF808080);
  // Moves only the draw binding back to the window buffer. The read binding stays on the grey
  // framebuffer, so swap has to switch it for itself.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glGenBuffers(1, &packBuffer);
  // While a pack buffer is bound, glReadPixels takes its pointer as an offset into that buffer,
  // and the pixels would never reach client memory.
  glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
  glBufferData(GL_PIXEL_PACK_BUFFER, 4096, nullptr, GL_STREAM_READ);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Left in force, these settings would put the first pixel 1 * 7 + 2 = 9 pixels into the
  // destination and start each following row 7 pixels later.
  glPixelStorei(GL_PACK_ROW_LENGTH, 7);
  glPixelStorei(GL_PACK_SKIP_ROWS, 1);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 2);

  Pixels pixels(6);
  ASSERT_TRUE(gl.swap(handle, &pixels, 3, 2));
  // Top row first: green at (2, 1) is entry 2, and red at (0, 0) opens the second row as entry 3.
  EXPECT_EQ(pixels.values, (std::vector<std::uint32_t>{kBlue, kBlue, kGreen, kRed, kBlue, kBlue}));

  // Every value set before the swap must read back unchanged, or the host's next read would go to
  // the wrong place.
  EXPECT_EQ(integer(GL_READ_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer));
  EXPECT_EQ(integer(GL_READ_BUFFER), GL_COLOR_ATTACHMENT0);
  EXPECT_EQ(integer(GL_PIXEL_PACK_BUFFER_BINDING), static_cast<GLint>(packBuffer));
  EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 1);
  EXPECT_EQ(integer(GL_PACK_ROW_LENGTH), 7);
  EXPECT_EQ(integer(GL_PACK_SKIP_ROWS), 1);
  EXPECT_EQ(integer(GL_PACK_SKIP_PIXELS), 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteBuffers(1, &packBuffer);
  glDeleteTextures(1, &texture);
}

// Covers three starting points: a foreign GLES context is current, none is current, and the
// surface's own is current.
TEST_F(GlCore, SwapLeavesTheCallersOwnContextCurrent) {
  const std::int64_t handle = make(2, 2);
  // The caller's own GLES context on a pbuffer of its own, on the same display.
  const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  // Initializing a display that is already initialized is allowed and changes nothing.
  ASSERT_EQ(eglInitialize(display, nullptr, nullptr), EGL_TRUE);
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  ASSERT_EQ(eglChooseConfig(display, wanted, &config, 1, &count), EGL_TRUE);
  ASSERT_EQ(count, 1);
  // The bound API is per-thread state and decides which kind of context eglCreateContext makes, so
  // it is set first. Swap has to put it back too, which the eglQueryAPI check covers.
  ASSERT_EQ(eglBindAPI(EGL_OPENGL_ES_API), EGL_TRUE);
  const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  const EGLContext own = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
  const EGLint size[] = {EGL_WIDTH, 4, EGL_HEIGHT, 4, EGL_NONE};
  const EGLSurface ownSurface = eglCreatePbufferSurface(display, config, size);
  ASSERT_NE(own, EGL_NO_CONTEXT);
  ASSERT_NE(ownSurface, EGL_NO_SURFACE);
  ASSERT_EQ(eglMakeCurrent(display, ownSurface, ownSurface, own), EGL_TRUE);

  Pixels pixels(4);
  EXPECT_TRUE(gl.swap(handle, &pixels, 2, 2));
  EXPECT_EQ(eglQueryAPI(), static_cast<EGLenum>(EGL_OPENGL_ES_API));
  EXPECT_EQ(eglGetCurrentContext(), own);
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), ownSurface);
  EXPECT_EQ(eglGetCurrentSurface(EGL_READ), ownSurface);
  EXPECT_FALSE(gl.isCurrent(handle));

  // A thread with no current context has none afterwards either.
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  EXPECT_TRUE(gl.swap(handle, &pixels, 2, 2));
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  // The surface's own context stays current.
  gl.makeCurrent(handle);
  EXPECT_TRUE(gl.swap(handle, &pixels, 2, 2));
  EXPECT_TRUE(gl.isCurrent(handle));
  gl.makeCurrent(0);
  // Only the test's own objects go. An eglTerminate here would take the display away from the
  // core's surfaces as well.
  eglDestroySurface(display, ownSurface);
  eglDestroyContext(display, own);
}

TEST_F(GlCore, SizesBeyondTheSurfaceOrTheDestinationAreNotRead) {
  const std::int64_t handle = make(2, 2);
  struct Case {
    const char* name;
    std::int32_t width, height;
    std::size_t capacity;
  };
  // Each size fails for one reason where possible: 3 by 2 gets room for 6, so only the surface's
  // width can refuse it, while 2 by 2 fits the surface but not a destination of 3. 65536 squared
  // is 2^32, which a 32-bit product would turn into 0 and let pass even a capacity of 0.
  const Case cases[] = {
      {"70000 squared, more than the surface", 70'000, 70'000, 4},
      {"65536 squared: 0 in 32 bits", 65'536, 65'536, 0},
      {"wider than the surface", 3, 2, 6},
      {"taller than the surface", 2, 3, 6},
      {"more than the destination", 2, 2, 3},
      {"no width", 0, 2, 4},
      {"negative height", 2, -1, 4},
  };
  for (const Case& c : cases) {
    Pixels pixels(c.capacity);
    EXPECT_FALSE(gl.swap(handle, &pixels, c.width, c.height)) << c.name;
    EXPECT_EQ(pixels.rows, 0) << c.name;
  }
  // A missing destination is refused even though the size itself fits.
  EXPECT_FALSE(gl.swap(handle, nullptr, 2, 2));
  Pixels fits(4);
  EXPECT_TRUE(gl.swap(handle, &fits, 2, 2));
  EXPECT_EQ(fits.rows, 2);
  // A smaller rectangle than the surface is read from its bottom left.
  Pixels corner(1);
  EXPECT_TRUE(gl.swap(handle, &corner, 1, 1));
}

TEST_F(GlCore, SetSizeReplacesThePbufferAndKeepsTheContext) {
  const std::int64_t handle = make(2, 2);
  gl.makeCurrent(handle);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // A generated name becomes a texture only once it is bound. From then on it lives in the
  // context's share group, so glIsTexture after the resize shows that the context was kept.
  glBindTexture(GL_TEXTURE_2D, texture);
  ASSERT_TRUE(gl.setSize(handle, 4, 3));
  EXPECT_TRUE(gl.isCurrent(handle));
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), eglGetCurrentSurface(EGL_READ));
  EXPECT_TRUE(glIsTexture(texture));
  clearTo(kBlue);
  paintPixel(3, 2, kRed);
  Pixels pixels(12);
  ASSERT_TRUE(gl.swap(handle, &pixels, 4, 3));
  // Pixel (3, 2) is the last of the top row, entry 3. Entry 8 = 2 * 4 starts the bottom row and
  // was only cleared.
  EXPECT_EQ(pixels.values[3], kRed);  // the top right
  EXPECT_EQ(pixels.values[8], kBlue);

  // Too large for a pbuffer: refused, the old one kept.
  EXPECT_FALSE(gl.setSize(handle, 70'000, 70'000));
  // Still reading 4 by 3 shows that the refused resize didn't cost the surface its old pbuffer.
  EXPECT_TRUE(gl.swap(handle, &pixels, 4, 3));
  // 0 × 0 is 1 × 1.
  ASSERT_TRUE(gl.setSize(handle, 0, 0));
  Pixels one(2);
  // The destination has room for two pixels, so it is the surface's width of 1 that refuses this.
  EXPECT_FALSE(gl.swap(handle, &one, 2, 1));
  EXPECT_TRUE(gl.swap(handle, &one, 1, 1));
}

// A thread's current surface can only be changed from that thread, so a resize elsewhere leaves
// this one bound to the old pbuffer until it calls swap.
TEST_F(GlCore, SetSizeFromAnotherThreadMovesTheRenderingThreadAtItsNextSwap) {
  const std::int64_t handle = make(2, 2);
  gl.makeCurrent(handle);
  // Joined at once, so the resize is complete before this thread draws again.
  std::thread([&] { EXPECT_TRUE(gl.setSize(handle, 5, 5)); }).join();
  clearTo(kGreen);
  Pixels pixels(25);
  // Only the success counts here: the green went to the old 2 by 2 pbuffer. The red clear after
  // this swap is the one that must reach all 25 pixels.
  ASSERT_TRUE(gl.swap(handle, &pixels, 5, 5));
  EXPECT_TRUE(gl.isCurrent(handle));
  clearTo(kRed);
  ASSERT_TRUE(gl.swap(handle, &pixels, 5, 5));
  EXPECT_EQ(pixels.values, std::vector<std::uint32_t>(25, kRed));
}

TEST_F(GlCore, HandlesNameOnlyLiveSurfaces) {
  const std::int64_t live = make(2, 2);
  const std::int64_t gone = make(2, 2);
  gl.destroy(gone);
  gl.makeCurrent(live);
  // Covers zero, negative, destroyed and never issued handles. Each call must fail or do nothing,
  // and must leave `live` current.
  for (const std::int64_t handle : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{-5}, gone, live + 1000}) {
    Pixels pixels(4);
    EXPECT_FALSE(gl.swap(handle, &pixels, 2, 2)) << handle;
    EXPECT_EQ(pixels.rows, 0) << handle;
    EXPECT_FALSE(gl.setSize(handle, 3, 3)) << handle;
    EXPECT_FALSE(gl.isCurrent(handle)) << handle;
    gl.destroy(handle);
    // Zero is left out because makeCurrent(0) is the request to release the context, which would
    // fail the check below.
    if (handle != 0) gl.makeCurrent(handle);
    EXPECT_TRUE(gl.isCurrent(live)) << handle;
  }
  // A new surface never takes a destroyed one's handle.
  const std::int64_t next = make(2, 2);
  // Without this, a stale handle kept by a caller could come to name somebody else's surface.
  EXPECT_NE(next, gone);
  EXPECT_NE(next, live);
}

TEST_F(GlCore, DestroyClearsTheCallingThreadsContextOnlyWhenItIsTheSurfaces) {
  const std::int64_t a = make(2, 2);
  const std::int64_t b = make(2, 2);
  gl.makeCurrent(a);
  // Destroying another surface must not disturb the current one; destroying the current one must
  // leave the thread with none.
  gl.destroy(b);
  EXPECT_TRUE(gl.isCurrent(a));
  gl.destroy(a);
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
}

TEST_F(GlCore, AnyThreadCreatesAndRenders) {
  std::int64_t handle = 0;
  Pixels pixels(1);
  bool read = false;
  // The results are gathered in locals and checked after the join. The thread calls gl.create
  // directly, not make(), so the fixture doesn't know the handle and the test destroys it itself.
  std::thread([&] {
    handle = gl.create({}, 0, 1, 1);
    gl.makeCurrent(handle);
    clearTo(kGreen);
    read = gl.swap(handle, &pixels, 1, 1);
    // Released before the thread ends, so the context is current nowhere when the main thread
    // destroys the surface.
    gl.makeCurrent(0);
  }).join();
  ASSERT_GT(handle, 0);
  EXPECT_TRUE(read);
  EXPECT_EQ(pixels.values[0], kGreen);
  EXPECT_FALSE(gl.isCurrent(handle));
  gl.destroy(handle);
}

// GLNative in a real JVM, started without an X display: pbuffers need none.
class WithoutDisplay {
 public:
  // A child process inherits the environment as it is at its start, so DISPLAY must be gone before
  // the JVM is launched. The value is copied first, as unsetenv may invalidate what getenv
  // returned.
  WithoutDisplay() {
    if (const char* display = std::getenv("DISPLAY")) saved_ = display;
    unsetenv("DISPLAY");
  }
  // Called by hand, not from a destructor, so that the variable comes back as soon as the JVM is
  // up. If DISPLAY wasn't set before, it stays unset.
  void restore() {
    if (saved_) setenv("DISPLAY", saved_->c_str(), 1);
  }

 private:
  std::optional<std::string> saved_;
};

class GlNative : public ::testing::Test {
 protected:
  // The body runs after both members are constructed, so restoring here comes too late to affect
  // the JVM. GlPaint is loaded before any test sends a paint command.
  GlNative() {
    noDisplay_.restore();
    EXPECT_EQ(java.ask("glpaint " GL_PAINT_LIBRARY), "ok");
  }
  // Answers the handle as text, "0" when refused. The settings go last as comma-separated values,
  // or as "null" for a null array.
  std::string create(const std::string& width = "2", const std::string& height = "2", const std::string& share = "0",
                     const std::string& glData = "-") {
    return java.ask("glcreate " + width + " " + height + " " + share + " " + glData);
  }

  // Must stay declared before `java`: members are constructed in this order, and DISPLAY has to be
  // unset while the harness is constructed.
  WithoutDisplay noDisplay_;
  Harness java;
};

TEST_F(GlNative, SwapPutsTheBottomLeftPixelAtTheStartOfTheLastRow) {
  const std::string surface = create();
  ASSERT_NE(surface, "0");
  // A context is current for one thread only, so glcurrent, the paint commands and glis depend on
  // running on the same Java thread.
  EXPECT_EQ(java.ask("glcurrent " + surface), "ok");
  EXPECT_EQ(java.ask("glis " + surface), "true");
  java.ask("glfill ff0000ff");
  java.ask("glpixel 0 0 ffff0000");
  // The last number is the length of the Java array. The rows come top first, so the bottom left
  // pixel is entry (2 - 1) * 2 = 2.
  EXPECT_EQ(java.ask("glswap " + surface + " 2 2 4"), "true ff0000ff ff0000ff ffff0000 ff0000ff");
  // A null settings array asks for nothing.
  EXPECT_NE(create("2", "2", "0", "null"), "0");
}

TEST_F(GlNative, NullArraysAndHandlesOfNoSurfaceReadNothing) {
  const std::string surface = create();
  const std::string gone = create();
  java.ask("gldestroy " + gone);
  java.ask("glcurrent " + surface);
  EXPECT_EQ(java.ask("glswap " + surface + " 2 2 null"), "false");
  for (const std::string& handle : {std::string("0"), std::string("-1"), std::string("424242"), gone}) {
    // A new Java int array is all 0, so the zeros show that nothing was written to it.
    EXPECT_EQ(java.ask("glswap " + handle + " 2 2 4"), "false 0 0 0 0") << handle;
    EXPECT_EQ(java.ask("glsize " + handle + " 3 3"), "false") << handle;
    EXPECT_EQ(java.ask("glis " + handle), "false") << handle;
    EXPECT_EQ(java.ask("gldestroy " + handle), "ok") << handle;
    if (handle != "0") {
      EXPECT_EQ(java.ask("glcurrent " + handle), "ok") << handle;
    }
    EXPECT_EQ(java.ask("glis " + surface), "true") << handle;
  }
}

TEST_F(GlNative, ZeroSizeIsOnePixel) {
  const std::string surface = create("0", "0");
  ASSERT_NE(surface, "0");
  // The array has room for both pixels; the surface, one pixel wide, is what refuses.
  EXPECT_EQ(java.ask("glswap " + surface + " 2 1 2"), "false 0 0");
  // Only the flag is compared, because nothing was painted and the pixel's value isn't defined.
  EXPECT_EQ(java.ask("glswap " + surface + " 1 1 1").substr(0, 4), "true");
  EXPECT_EQ(java.ask("glsize " + surface + " 2 2"), "true");
  EXPECT_EQ(java.ask("glswap " + surface + " 2 1 2").substr(0, 4), "true");
}

TEST_F(GlNative, MakeCurrentZeroAndDestroyLeaveNoCurrentContext) {
  const std::string a = create();
  const std::string b = create();
  java.ask("glcurrent " + a);
  EXPECT_EQ(java.ask("glis " + a), "true");
  EXPECT_EQ(java.ask("glis " + b), "false");
  java.ask("glcurrent 0");
  // glhascurrent asks EGL directly, while glis asks the bridge, so together they show that the
  // context is really released and not just forgotten.
  EXPECT_EQ(java.ask("glhascurrent"), "false");
  EXPECT_EQ(java.ask("glis " + a), "false");
  EXPECT_EQ(java.ask("glis " + b), "false");
  java.ask("glcurrent " + b);
  java.ask("gldestroy " + b);
  EXPECT_EQ(java.ask("glhascurrent"), "false");
  EXPECT_EQ(java.ask("glis " + a), "false");
}

TEST_F(GlNative, SurfacesThatShareSeeOneTexture) {
  const std::string a = create();
  const std::string shares = create("2", "2", a);
  const std::string alone = create();
  java.ask("glcurrent " + a);
  const std::string texture = java.ask("gltexture");
  ASSERT_NE(texture, "0");
  java.ask("glcurrent " + shares);
  EXPECT_EQ(java.ask("glistexture " + texture), "true");
  java.ask("glcurrent " + alone);
  // Texture names belong to a share group. Without this check, the answer above could be true for
  // reasons other than sharing.
  EXPECT_EQ(java.ask("glistexture " + texture), "false");
}

TEST_F(GlNative, HugeSizesAreRefused) {
  EXPECT_EQ(create("70000", "70000"), "0");
  const std::string surface = create();
  EXPECT_EQ(java.ask("glswap " + surface + " 70000 70000 4"), "false 0 0 0 0");
  EXPECT_EQ(java.ask("glswap " + surface + " 65536 65536 4"), "false 0 0 0 0");
  EXPECT_EQ(java.ask("glsize " + surface + " 70000 70000"), "false");
  // The refused resize must leave the surface usable at its old size.
  EXPECT_EQ(java.ask("glswap " + surface + " 2 2 4").substr(0, 4), "true");
}

TEST_F(GlNative, SwapLeavesTheCallersCurrentContextAsItFoundIt) {
  const std::string a = create();
  const std::string b = create();
  java.ask("glcurrent " + b);
  EXPECT_EQ(java.ask("glswap " + a + " 2 2 4").substr(0, 4), "true");
  EXPECT_EQ(java.ask("glis " + b), "true");
  EXPECT_EQ(java.ask("glis " + a), "false");
  java.ask("glcurrent 0");
  // With no context current, even a swap refused for its null array must leave none behind.
  EXPECT_EQ(java.ask("glswap " + a + " 2 2 null"), "false");
  EXPECT_EQ(java.ask("glhascurrent"), "false");
}

TEST_F(GlNative, SettingsEglCannotMeet) {
  EXPECT_EQ(create("2", "2", "0", "1,1"), "0");
  // Accumulation sizes are dropped with one line.
  EXPECT_NE(create("2", "2", "0", "1,0,8,8,8,8,24,0,16,16,16,16"), "0");
  // Counts over the whole log. The stereo request above asks for no accumulation, so the one line
  // must come from the second create.
  EXPECT_EQ(std::count_if(java.log().begin(), java.log().end(),
                          [](const std::string& line) {
                            return line == "GLNative.Create: EGL has no accumulation buffers; their sizes are ignored";
                          }),
            1);
}

}  // namespace
}  // namespace kestrel
