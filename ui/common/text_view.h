// Texts between the boxes (QString) and the arithmetic (UTF-16 views): one UTF-16 unit is one
// character on both sides, so a view costs nothing and a conversion back is one copy.
#pragma once

#include <QString>
#include <QStringView>
#include <cstddef>
#include <string_view>

namespace ui {

// A view of `text`'s characters; valid while `text` lives unchanged.
inline std::u16string_view ViewOf(const QString& text) {
  const QStringView view(text);
  return {view.utf16(), static_cast<std::size_t>(view.size())};
}

inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace ui
