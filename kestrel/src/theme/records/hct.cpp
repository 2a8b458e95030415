/*
 * Converts between sRGB and hue, chroma and tone. Going in, a colour is made linear, taken through
 * XYZ to cone responses and reduced to hue and chroma, while tone comes from its luminance alone.
 * Going out, Hct::from turns the tone into a luminance and searches for the lightness J that
 * yields it at the asked hue and chroma; if the result leaves the sRGB cube, it takes the cube's
 * edge at that hue and luminance instead. Both directions read one set of viewing constants, built
 * on first use, and must stay exact inverses of each other.
 */
#include "kestrel/src/theme/records/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace kestrel {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

Vec3 mul(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Linear sRGB (0 to 100) to CIE XYZ under D65, and back.
constexpr Mat3 kSrgbToXyz{
    {{0.41233895, 0.35762064, 0.18051042}, {0.2126, 0.7152, 0.0722}, {0.01932141, 0.11916382, 0.95034478}}};
// CAM16's cone space.
constexpr Mat3 kXyzToCone{
    {{0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}}};
// The rows of kSrgbToXyz sum to these values over 100, so linear (100, 100, 100) lands on this
// white.
constexpr Vec3 kWhite{95.047, 100.0, 108.883};

// Cofactors over the determinant, which must not be zero.
Mat3 inverse(const Mat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Rows follow j and columns follow i, which transposes the cofactors. Taking the indices
      // cyclically builds in their signs, so no separate sign factor is needed.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return r;
}

// From the cone space back to linear sRGB.
const Mat3& coneToLinear() {
  // Built once. The cone-to-XYZ step applies first, so it is the right-hand factor of the product.
  static const Mat3 m = [] {
    const Mat3 toXyz = inverse(kXyzToCone);
    const Mat3 toRgb = inverse(kSrgbToXyz);
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) r[i][j] += toRgb[i][k] * toXyz[k][j];
    return r;
  }();
  return m;
}

// Takes a channel of 0 to 255 to linear light of 0 to 100; 128 gives about 21.6, not 50.
double linearized(int component) {
  const double v = component / 255.0;
  return 100.0 * (v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

// Rounds as the sRGB encoding of the reference does: halves up.
int delinearized(double linear) {
  const double v = linear / 100.0;
  // A negative input takes the straight branch, so the power never sees it, and the clamp below
  // brings it to 0.
  const double encoded = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return std::clamp(static_cast<int>(std::floor(encoded * 255.0 + 0.5)), 0, 255);
}

std::uint32_t argbFromLinear(const Vec3& rgb) {
  return 0xFF000000u | static_cast<std::uint32_t>(delinearized(rgb[0])) << 16 |
         static_cast<std::uint32_t>(delinearized(rgb[1])) << 8 | static_cast<std::uint32_t>(delinearized(rgb[2]));
}

double signum(double v) { return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0); }

// The fixed viewing conditions: adapting luminance of a grey at L* 50 under
// 200 lux, background L* 50, average surround, illuminant not discounted.
struct Viewing {
  Vec3 rgbD{};
  double n = 0, aw = 0, nbb = 0, ncb = 0, c = 0, nc = 0, fl = 0, z = 0;

  // The order matters: the white's response aw needs rgbD, fl and nbb, and those rest on the
  // adapting luminance, about 11.7 here.
  Viewing() {
    const double adapting = 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0;
    const double f = 0.8 + 2.0 / 10.0;
    c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    nc = f;
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adapting - 42.0) / 92.0)), 0.0, 1.0);
    const Vec3 coneWhite = mul(kXyzToCone, kWhite);
    // d is the degree of adaptation, about 0.85: at 1 the white would scale to exactly 100 in each
    // cone, at 0 the cones would be left alone.
    for (int i = 0; i < 3; ++i) rgbD[i] = d * (100.0 / coneWhite[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adapting + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    fl = k4 * adapting + 0.1 * k4f * k4f * std::cbrt(5.0 * adapting);
    n = yFromLstar(50.0) / kWhite[1];
    z = 1.48 + std::sqrt(n);
    nbb = 0.725 / std::pow(n, 0.2);
    ncb = nbb;
    Vec3 adapted{};
    for (int i = 0; i < 3; ++i) {
      const double factor = std::pow(fl * rgbD[i] * coneWhite[i] / 100.0, 0.42);
      adapted[i] = 400.0 * factor / (factor + 27.13);
    }
    aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * nbb;
  }

  // Ranges from 0.7 to 1.2 and repeats each full turn, so a hue shifted by 360 degrees gives the
  // same value.
  double eccentricity(double hueRadians) const { return 0.25 * (std::cos(hueRadians + 2.0) + 3.8); }
  double chromaFactor() const { return std::pow(1.64 - std::pow(0.29, n), 0.73); }
};

const Viewing& viewing() {
  static const Viewing conditions;
  return conditions;
}

struct Cam {
  double hue, chroma, j;
};

// The forward model; linearFromCam undoes it step by step, so a change to a formula here needs its
// counterpart there.
Cam camFromLinear(const Vec3& linear) {
  const Viewing& vc = viewing();
  const Vec3 cone = mul(kXyzToCone, mul(kSrgbToXyz, linear));
  Vec3 a{};
  for (int i = 0; i < 3; ++i) {
    const double d = vc.rgbD[i] * cone[i];
    // The power is taken of the magnitude and the sign put back, as a fractional power of a
    // negative number is not a number. The quotient below stays under 1, so a response stays
    // within 400 either way.
    const double f = std::pow(vc.fl * std::abs(d) / 100.0, 0.42);
    a[i] = signum(d) * 400.0 * f / (f + 27.13);
  }
  const double redGreen = (11.0 * a[0] - 12.0 * a[1] + a[2]) / 11.0;
  const double yellowBlue = (a[0] + a[1] - 2.0 * a[2]) / 9.0;
  const double u = (20.0 * a[0] + 20.0 * a[1] + 21.0 * a[2]) / 20.0;
  const double p2 = (40.0 * a[0] + 20.0 * a[1] + a[2]) / 20.0;
  const double hue = sanitizeDegrees(std::atan2(yellowBlue, redGreen) * 180.0 / std::numbers::pi);
  // p2 * nbb equals aw for the white point, which therefore gets J 100.
  const double j = 100.0 * std::pow(p2 * vc.nbb / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double p1 = 50000.0 / 13.0 * vc.eccentricity(huePrime * std::numbers::pi / 180.0) * vc.nc * vc.ncb;
  // The 0.305 keeps the divisor off zero for black, which comes out with hue, chroma and J all 0.
  const double t = p1 * std::hypot(redGreen, yellowBlue) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * vc.chromaFactor();
  return {hue, alpha * std::sqrt(j / 100.0), j};
}

Vec3 linearFromCam(double hueRadians, double chroma, double j) {
  const Viewing& vc = viewing();
  // J 0 would divide by zero here, and zero chroma needs no scaling.
  const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  const double t = std::pow(alpha / vc.chromaFactor(), 1.0 / 0.9);
  const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
  const double p1 = vc.eccentricity(hueRadians) * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double p2 = ac / vc.nbb;
  const double hSin = std::sin(hueRadians);
  const double hCos = std::cos(hueRadians);
  // Solves the chroma equation for the length of the (a, b) vector at this hue. Zero chroma gives
  // length 0, so the three adapted responses come out equal.
  const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
  const double a = gamma * hCos;
  const double b = gamma * hSin;
  const Vec3 adapted{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0, (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                     (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  Vec3 cone{};
  for (int i = 0; i < 3; ++i) {
    // Inverts the compression of camFromLinear. A response beyond 400 has no inverse and would
    // turn the quotient negative, so it is held at 0.
    const double base = std::max(0.0, 27.13 * std::abs(adapted[i]) / (400.0 - std::abs(adapted[i])));
    cone[i] = signum(adapted[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
  }
  return mul(coneToLinear(), cone);
}

// The colour of that hue and chroma whose luminance is y, by Newton steps
// on J that take luminance as growing with the square of J. The steps stop
// at the tolerance that dynamic colour's own tones are defined to.
Vec3 solveForLuminance(double hueRadians, double chroma, double y) {
  // A first guess from luminance: y 25 starts at J 55.
  double j = std::sqrt(y) * 11.0;
  Vec3 linear{};
  for (int round = 0; round < 5; ++round) {
    linear = linearFromCam(hueRadians, chroma, j);
    const double fy = mul(kSrgbToXyz, linear)[1];
    // A luminance of zero or less would break the division below.
    if (fy <= 0 || std::abs(fy - y) < 0.002) break;
    // With y 20, fy 40 and J 60 the step is 20 * 60 / 80 = 15, so J becomes 45.
    j -= (fy - y) * j / (2.0 * fy);
  }
  // May lie outside 0 to 100, which the caller has to test.
  return linear;
}

bool inGamut(const Vec3& linear) {
  // Absorbs rounding at the cube's faces; delinearized clamps what slips past.
  constexpr double kSlack = 1e-9;
  return std::all_of(linear.begin(), linear.end(), [](double v) { return v >= -kSlack && v <= 100.0 + kSlack; });
}

// How far hue b lies past hue a, going up, in [0, 360).
double hueAhead(double a, double b) { return sanitizeDegrees(b - a); }

// The most saturated colour of luminance y at that hue: where the plane of
// that luminance cuts the surface of the sRGB cube, walked around by hue.
Vec3 gamutEdge(double hue, double y) {
  const Vec3 weights{kSrgbToXyz[1][0], kSrgbToXyz[1][1], kSrgbToXyz[1][2]};
  struct Corner {
    Vec3 linear;
    double hue;
  };
  std::vector<Corner> corners;
  for (int axis = 0; axis < 3; ++axis) {
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    for (const double fu : {0.0, 100.0}) {
      for (const double fv : {0.0, 100.0}) {
        // Each of the twelve cube edges fixes two channels at 0 or 100 and solves for the third.
        // For y 50 with red and blue at 0, green is 50 / 0.7152, about 69.9, and is kept; blue
        // with red and green at 0 would need about 692 and is skipped.
        const double t = (y - weights[u] * fu - weights[v] * fv) / weights[axis];
        if (t < 0 || t > 100) continue;
        Vec3 p{};
        p[axis] = t;
        p[u] = fu;
        p[v] = fv;
        corners.push_back({p, camFromLinear(p).hue});
      }
    }
  }
  // The luminance weights sum to 1, so this grey has luminance y.
  if (corners.empty()) return {y, y, y};
  std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) { return a.hue < b.hue; });
  // The side whose ends bracket the hue, going round.
  std::size_t side = corners.size() - 1;
  // Without a match the last side stands, the one that crosses 360: with corners at 20, 140 and
  // 300, hues 350 and 10 both fall there.
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
    if (hue >= corners[i].hue && hue < corners[i + 1].hue) side = i;
  }
  const Corner& from = corners[side];
  const Corner& to = corners[(side + 1) % corners.size()];
  // Measured from the start corner so the wrap disappears: from 300 to 20 the span is 80, and hue
  // 350 lies 50 along it.
  const double span = hueAhead(from.hue, to.hue);
  const double want = hueAhead(from.hue, hue);
  double low = 0, high = 1;
  Vec3 point = from.linear;
  // Bisects on hue alone, since a mix of two points of the plane keeps luminance y. Sixty halvings
  // use up the precision of a double.
  for (int i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2;
    for (int c = 0; c < 3; ++c) point[c] = from.linear[c] + (to.linear[c] - from.linear[c]) * mid;
    const double ahead = hueAhead(from.hue, camFromLinear(point).hue);
    // Rounding near the start can put the hue just behind it, which wraps to almost 360; that
    // counts as no progress.
    if ((ahead > span ? 0.0 : ahead) < want) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return point;
}

}  // namespace

double sanitizeDegrees(double degrees) {
  // fmod keeps the sign of its input: -30 stays -30 and then becomes 330.
  const double d = std::fmod(degrees, 360.0);
  return d < 0 ? d + 360.0 : d;
}

double lstarFromY(double y) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double v = y / 100.0;
  // The cube root and the straight line meet at e, where L* is 8; the line keeps the slope finite
  // near black.
  const double f = v > e ? std::cbrt(v) : (kappa * v + 16.0) / 116.0;
  return 116.0 * f - 16.0;
}

// L* 50 gives a Y of about 18.4.
double yFromLstar(double lstar) {
  constexpr double e = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  const double ft = (lstar + 16.0) / 116.0;
  const double cube = ft * ft * ft;
  return 100.0 * (cube > e ? cube : (116.0 * ft - 16.0) / kappa);
}

// Alpha is ignored.
Hct Hct::fromArgb(std::uint32_t argb) {
  const Vec3 linear{linearized(static_cast<int>(argb >> 16 & 0xFF)), linearized(static_cast<int>(argb >> 8 & 0xFF)),
                    linearized(static_cast<int>(argb & 0xFF))};
  const Cam cam = camFromLinear(linear);
  return {cam.hue, cam.chroma, lstarFromY(mul(kSrgbToXyz, linear)[1])};
}

std::uint32_t Hct::from(double hue, double chroma, double tone) {
  const double y = yFromLstar(tone);
  // At these extremes hue has no visible effect, and the solver would start from or divide by
  // values near zero.
  if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
    const int c = delinearized(y);
    // The multiplication copies the byte into three channels: tone 50 gives 0x77, so 0xFF777777.
    return 0xFF000000u | static_cast<std::uint32_t>(c) * 0x010101u;
  }
  const double hueRadians = sanitizeDegrees(hue) * std::numbers::pi / 180.0;
  const Vec3 linear = solveForLuminance(hueRadians, chroma, y);
  if (inGamut(linear)) return argbFromLinear(linear);
  // The asked chroma is not passed on, since it did not fit.
  return argbFromLinear(gamutEdge(hueRadians * 180.0 / std::numbers::pi, y));
}

}  // namespace kestrel
