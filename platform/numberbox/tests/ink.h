#pragma once

#include <QImage>
#include <QRect>

namespace numberbox {

// Dark pixels inside `rect` of `image`: where text or the caret is drawn.
inline int InkIn(const QImage& image, const QRect& rect) {
  int ink = 0;
  const QRect inside = rect & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (qGray(image.pixel(x, y)) < 128) ++ink;
    }
  }
  return ink;
}

}  // namespace numberbox
