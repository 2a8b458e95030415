// The small scene the view tests render: nested boxes, a clip, an opacity
// layer, a rounded border and a line of text on white, 200 x 100 logical.
// Geometry (logical pixels):
//   blue box (10, 10, 80 x 60) with a red box inside at 10 padding: (20, 20)-(80, 60)
//   clip (100, 10, 40 x 40) around a green 80 x 80 box: green only inside the clip
//   black box at 50% opacity over white: (150, 10, 40 x 40)
//   yellow rounded box, radius 8, black 2 px border: (10, 75, 60 x 20)
//   text "Hi" at (100, 60)
#pragma once

#include "toolkit/widgets/basic.h"

namespace tk::testing {

inline const std::u16string kSceneText = u"Hi";
inline TextStyle sceneTextStyle() {
  TextStyle style;
  style.fontSize = 20;
  style.color = colors::black;
  return style;
}
inline constexpr Offset kSceneTextOrigin{100, 60};

inline WidgetPtr at(double left, double top, std::optional<double> width, std::optional<double> height,
                    WidgetPtr child) {
  return make<Positioned>(Positioned::Edges{left, top, std::nullopt, std::nullopt, width, height}, std::move(child));
}

inline WidgetPtr scene() {
  BoxDecoration rounded;
  rounded.color = 0xffffff00;
  rounded.border = Border::all(colors::black, 2);
  rounded.borderRadius = BorderRadius::circular(8);
  RenderConstrainedOverflowBox::Limits big{80.0, 80.0, 80.0, 80.0};
  return make<ColoredBox>(
      colors::white,
      make<Stack>(std::vector<WidgetPtr>{
          at(10, 10, 80, 60,
             make<ColoredBox>(0xff0000ff, make<Padding>(EdgeInsets::all(10), make<ColoredBox>(0xffff0000)))),
          at(100, 10, 40, 40,
             make<ClipRect>(make<OverflowBox>(big, make<ColoredBox>(0xff00ff00), Alignment::topLeft()))),
          at(150, 10, 40, 40, make<Opacity>(0.5, make<ColoredBox>(colors::black))),
          at(10, 75, 60, 20, make<DecoratedBox>(rounded)),
          at(kSceneTextOrigin.dx, kSceneTextOrigin.dy, std::nullopt, std::nullopt,
             make<Text>(kSceneText, sceneTextStyle())),
      }));
}

struct ScenePoint {
  double x, y;  // logical
  Color color;
  const char* what;
};

// Expected colours at chosen points, from the geometry above.
inline const ScenePoint kScenePoints[] = {
    {15, 15, 0xff0000ff, "outer blue box"},
    {50, 40, 0xffff0000, "inner red box"},
    {85, 65, 0xff0000ff, "blue box, bottom right corner"},
    {95, 40, colors::white, "between the boxes"},
    {120, 30, 0xff00ff00, "green inside the clip"},
    {142, 30, colors::white, "right of the clip, where green would overflow"},
    {120, 53, colors::white, "below the clip"},
    {170, 30, 0xff7f7f7f, "half-transparent black over white"},
    {40, 85, 0xffffff00, "inside the rounded box"},
    {11, 85, colors::black, "left border"},
    {40, 94, colors::black, "bottom border"},
    {10.5, 75.5, colors::white, "outside the rounded corner"},
};

}  // namespace tk::testing
