// The single border the engine draws around windows and labels.
#pragma once

class QColor;
class QPainter;
class QRect;

namespace platform {

// Fills a frame one pixel wide just inside `rect`. Filled strips, unlike a drawn rectangle
// outline, cover the same place at every scale: at 1.5 device pixels a pixel a 1-pixel outline
// loses its top and left edges to rounding.
void FillSingleBorder(QPainter& painter, const QRect& rect, const QColor& color);

}  // namespace platform
