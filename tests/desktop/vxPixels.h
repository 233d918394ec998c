// Comparing a pixel of a grabbed (JPEG) picture with the colour expected
// there, within what the compression changes.
#pragma once

#include <QColor>
#include <cstdlib>

namespace vxTest {

inline bool Near(QRgb Pixel, QColor Colour) {
  return std::abs(qRed(Pixel) - Colour.red()) < 24 && std::abs(qGreen(Pixel) - Colour.green()) < 24 &&
         std::abs(qBlue(Pixel) - Colour.blue()) < 24;
}

}  // namespace vxTest
