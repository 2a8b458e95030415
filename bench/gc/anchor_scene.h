// The anchor scene: N ops of five kinds on a 1280 x 720 white ground in
// four colours, one pixel wide lines and "Sans 9" text, moving right by a
// pixel each frame r. For i in 0..N-1, at x = (i * 37 + r) % 1240 and
// y = (i * 91) % 690, with fg = colour[i & 3] and bg = colour[(i + 1) & 3],
// by i % 5: a line (x, y) to (x + 30, y + 20) in fg, a 24 x 14 rectangle
// filled in bg, a 20 x 16 ellipse stroked in fg, a triangle filled in bg,
// the text "Label i" in fg.
//
//   bench::anchor::writeFrame(writer, n, r);   // as a host sends it
//   bench::anchor::drawPlain(cr, layout, n, r);  // immediate Cairo and Pango
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/gc/gc_frame_writer.h"
#include "kestrel/src/models/models.h"

namespace bench::anchor {

constexpr int kWidth = 1280, kHeight = 720;
constexpr const char* kFont = "Sans 9";
// Red, blue, dark green (0, 0.5, 0) and black, as ARGB.
constexpr uint32_t kColours[4] = {0xFFFF0000u, 0xFF0000FFu, 0xFF008000u, 0xFF000000u};

struct Place {
  int x, y;
  uint32_t fg, bg;
};

inline Place placeOf(int i, int r) {
  return {(i * 37 + r) % 1240, (i * 91) % 690, kColours[i & 3], kColours[(i + 1) & 3]};
}

inline std::string labelOf(int i) { return "Label " + std::to_string(i); }

// The GC ops of frame r, each after the colour update that sets its fg and
// bg. Texts are drawn transparent (no ground box), like the plain side.
inline void writeFrame(GcFrameWriter& w, int n, int r) {
  for (int i = 0; i < n; ++i) {
    const Place p = placeOf(i, r);
    w.colors(p.fg, p.bg);
    const auto ints = [&w](std::initializer_list<int> values) {
      for (const int v : values) w.zigzag(v);
    };
    switch (i % 5) {
      case 0:  // drawLine: a one pixel line covers the pixel centres
        w.op(144);
        ints({p.x, p.y, p.x + 30, p.y + 20});
        break;
      case 1:  // fillRectangle
        w.op(176);
        ints({p.x, p.y, 24, 14});
        break;
      case 2:  // drawOval: the bounds of the stroke's centre line
        w.op(145);
        ints({p.x, p.y, 20, 16});
        break;
      case 3:  // fillPolygon: a point count (plus one), then the points
        w.op(175);
        w.varint(7);
        ints({p.x, p.y, p.x + 20, p.y + 4, p.x + 10, p.y + 18});
        break;
      default: {  // drawText(text, x, y, transparent)
        const std::string label = labelOf(i);
        w.op(152);
        w.varint(2 * label.size() + 1);
        for (const char c : label) w.out.push_back(static_cast<uint8_t>(c));
        ints({p.x, p.y, 1});
        break;
      }
    }
  }
}

// The GC model of the scene's canvas, in the scene's font as a host sets it.
inline std::shared_ptr<kestrel::VGC> gcModel() {
  auto model = std::make_shared<kestrel::VGC>();
  model->id = 1;
  auto data = std::make_shared<kestrel::VFontData>();
  data->name = u"Sans";
  data->height = 9;
  model->font = std::make_shared<kestrel::VFont>();
  model->font->fontData = std::vector<std::shared_ptr<kestrel::VFontData>>{data};
  return model;
}

inline std::vector<uint8_t> frame(int n, int r) {
  GcFrameWriter w;
  writeFrame(w, n, r);
  return std::move(w.out);
}

inline void source(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
}

// A layout for drawPlain, in the scene's font; reused for every text.
inline PangoLayout* plainLayout(cairo_t* cr) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(kFont);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  return layout;
}

// Frame r drawn straight onto cr (a kWidth x kHeight surface).
inline void drawPlain(cairo_t* cr, PangoLayout* layout, int n, int r) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1);
  for (int i = 0; i < n; ++i) {
    const Place p = placeOf(i, r);
    const double x = p.x, y = p.y;
    switch (i % 5) {
      case 0:
        source(cr, p.fg);
        cairo_move_to(cr, x + 0.5, y + 0.5);
        cairo_line_to(cr, x + 30.5, y + 20.5);
        cairo_stroke(cr);
        break;
      case 1:
        source(cr, p.bg);
        cairo_rectangle(cr, x, y, 24, 14);
        cairo_fill(cr);
        break;
      case 2:
        source(cr, p.fg);
        cairo_save(cr);
        cairo_translate(cr, x + 10.5, y + 8.5);
        cairo_scale(cr, 10, 8);
        cairo_arc(cr, 0, 0, 1, 0, 2 * 3.141592653589793);
        cairo_restore(cr);
        cairo_stroke(cr);
        break;
      case 3:
        source(cr, p.bg);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + 20, y + 4);
        cairo_line_to(cr, x + 10, y + 18);
        cairo_close_path(cr);
        cairo_fill(cr);
        break;
      default: {
        source(cr, p.fg);
        const std::string label = labelOf(i);
        pango_layout_set_text(layout, label.c_str(), static_cast<int>(label.size()));
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
        break;
      }
    }
  }
}

}  // namespace bench::anchor
