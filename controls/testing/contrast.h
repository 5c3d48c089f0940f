#pragma once
// The contrast of text as a reader meets it, measured on screenshots: the
// text's colour against what lies behind each of its pixels (WCAG 2 relative
// luminance), so a shadow or a gloss near the letters does not count as
// their background.

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/testing/colour_contrast.h"

namespace vocaris::testing {

inline double ContrastRatio(QRgb a, QRgb b) { return ContrastRatio(QColor(a), QColor(b)); }

// A picture flattened onto `under` with the opacity a window shows it with.
inline QImage Composited(const QImage& over, const QImage& under, double opacity) {
  QImage out = under.convertToFormat(QImage::Format_RGB32);
  const QImage top = over.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < std::min(out.height(), top.height()); ++y)
    for (int x = 0; x < std::min(out.width(), top.width()); ++x) {
      const QRgb a = top.pixel(x, y), b = out.pixel(x, y);
      auto mix = [opacity](int p, int q) { return static_cast<int>(std::lround(p * opacity + q * (1 - opacity))); };
      out.setPixel(x, y, qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b))));
    }
  return out;
}

struct TTextContrast {
  int InkPixels = 0;   // pixels of the text's own colour found in the area
  double Lowest = 0;   // the contrast of the worst-placed text (its 5th percentile)
  double Median = 0;
};

// `shot` shows the text, `bare` the same place without it. The text's pixels
// are those of colour `ink` (within a small tolerance for antialiasing) in
// `inkShot` (the text as drawn before any blending; `shot` itself when empty);
// each is compared with `bare` at the same place, both taken from the
// pictures the reader sees.
inline TTextContrast MeasureTextContrast(const QImage& shot, const QImage& bare, const QColor& ink, const QRect& area,
                                         const QImage& inkShot = QImage(), int tolerance = 24) {
  const QImage seen = shot.convertToFormat(QImage::Format_RGB32);
  const QImage behind = bare.convertToFormat(QImage::Format_RGB32);
  const QImage drawn = (inkShot.isNull() ? shot : inkShot).convertToFormat(QImage::Format_RGB32);
  std::vector<double> ratios;
  const QRect r = area.intersected(seen.rect()).intersected(behind.rect()).intersected(drawn.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb d = drawn.pixel(x, y);
      if (std::abs(qRed(d) - ink.red()) > tolerance || std::abs(qGreen(d) - ink.green()) > tolerance ||
          std::abs(qBlue(d) - ink.blue()) > tolerance)
        continue;
      // Where the text changes nothing it is not there to be read (and a
      // background of the ink's colour is no text).
      const QRgb a = seen.pixel(x, y), b = behind.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 12) continue;
      ratios.push_back(ContrastRatio(a, b));
    }
  TTextContrast result;
  result.InkPixels = static_cast<int>(ratios.size());
  if (ratios.empty()) return result;
  std::sort(ratios.begin(), ratios.end());
  result.Lowest = ratios[ratios.size() / 20];
  result.Median = ratios[ratios.size() / 2];
  return result;
}

}  // namespace vocaris::testing
