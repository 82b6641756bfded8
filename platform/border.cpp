/*
 * Paints a frame as four strips one pixel thick.
 */
#include "platform/border.h"

#include <QColor>
#include <QPainter>
#include <QRect>

namespace platform {

void FillSingleBorder(QPainter& painter, const QRect& rect, const QColor& color) {
  if (rect.isEmpty()) return;
  const int w = rect.width();
  const int h = rect.height();
  painter.fillRect(QRect(rect.left(), rect.top(), w, 1), color);
  // QRect's bottom() is top + height - 1, so the strip stays inside: top 0 and height 10 give row
  // 9.
  painter.fillRect(QRect(rect.left(), rect.bottom(), w, 1), color);
  painter.fillRect(QRect(rect.left(), rect.top(), 1, h), color);
  painter.fillRect(QRect(rect.right(), rect.top(), 1, h), color);
}

}  // namespace platform
