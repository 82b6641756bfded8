// Fonts the windows ask for by their classic names, resolved to what is installed.
// "Courier New", "Times New Roman" and "Arial" fall back to the metric-compatible Liberation
// Mono, Liberation Serif and Liberation Sans (package fonts-liberation2) when not installed.
#pragma once

#include <QFont>
#include <QString>

namespace platform {

// The font `family` at `points`, or its metric-compatible stand-in.
QFont MakeFont(const QString& family, double points);

// The font every window and control starts with (a sans serif at 8.25 points).
QFont DefaultFormFont();

// The family a font really resolves to (QFontInfo::family).
QString ResolvedFamily(const QFont& font);

}  // namespace platform
