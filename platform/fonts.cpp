/*
 * Builds a font by family name and checks what Qt resolves it to, swapping in a listed replacement
 * when the family itself is not found.
 */
#include "platform/fonts.h"

#include <QFontInfo>
#include <array>
#include <utility>

namespace platform {
namespace {

constexpr std::array<std::pair<const char*, const char*>, 4> kStandIns = {{
    {"Courier New", "Liberation Mono"},
    {"Times New Roman", "Liberation Serif"},
    {"Arial", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
}};

}  // namespace

QString ResolvedFamily(const QFont& font) { return QFontInfo(font).family(); }

QFont MakeFont(const QString& family, double points) {
  QFont font(family);
  font.setPointSizeF(points);
  // Qt silently matches a missing family to another one, so only the resolved name tells whether
  // this one is installed.
  if (ResolvedFamily(font).compare(family, Qt::CaseInsensitive) == 0) return font;
  for (const auto& [name, stand_in] : kStandIns) {
    if (family.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
      QFont replacement(QString::fromLatin1(stand_in));
      replacement.setPointSizeF(points);
      if (family == QLatin1String("Courier New")) replacement.setStyleHint(QFont::Monospace);
      return replacement;
    }
  }
  // A family that is not in the table keeps Qt's own match.
  return font;
}

QFont DefaultFormFont() { return MakeFont(QStringLiteral("MS Sans Serif"), 8.25); }

}  // namespace platform
