// Texts handed to Qt. The program's texts are UTF-8 and are shown exactly:
// nothing in them may be taken as markup or as a placeholder.
#pragma once

#include <string>
#include <string_view>

#include <QString>

namespace cecalc {

inline QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A window title as Qt must be given it to show the text itself: Qt hides a
// "[*]" (its marker for unsaved changes) and shows "[*][*]" as "[*]".
inline QString WindowTitleText(std::string_view title) {
  return ToQString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace cecalc
