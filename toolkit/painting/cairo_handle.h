// Owning handles for Cairo's reference-counted objects. Copying a handle takes
// a reference, destroying it drops one; no other code calls *_destroy.
#pragma once

#include <cairo.h>

#include <memory>
#include <utility>

namespace tk {

template <class T, T* (*Ref)(T*), void (*Unref)(T*)>
class CairoHandle {
 public:
  CairoHandle() = default;
  // Takes over a reference the caller owns (as returned by *_create).
  static CairoHandle adopt(T* p) { return CairoHandle(p); }
  // Takes a new reference to a borrowed object.
  static CairoHandle share(T* p) { return CairoHandle(p ? Ref(p) : nullptr); }

  CairoHandle(const CairoHandle& o) : p_(o.p_ ? Ref(o.p_) : nullptr) {}
  CairoHandle(CairoHandle&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  CairoHandle& operator=(CairoHandle o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~CairoHandle() {
    if (p_) Unref(p_);
  }

  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit CairoHandle(T* p) : p_(p) {}
  T* p_ = nullptr;
};

using SurfaceHandle = CairoHandle<cairo_surface_t, cairo_surface_reference, cairo_surface_destroy>;
using ContextHandle = CairoHandle<cairo_t, cairo_reference, cairo_destroy>;
using PatternHandle = CairoHandle<cairo_pattern_t, cairo_pattern_reference, cairo_pattern_destroy>;

// Copied paths and clip rectangle lists have no reference count: one owner.
template <class T, void (*Free)(T*)>
struct CairoFree {
  void operator()(T* p) const { Free(p); }
};
using PathHandle = std::unique_ptr<cairo_path_t, CairoFree<cairo_path_t, cairo_path_destroy>>;
using RectangleListHandle =
    std::unique_ptr<cairo_rectangle_list_t, CairoFree<cairo_rectangle_list_t, cairo_rectangle_list_destroy>>;

}  // namespace tk
