#include "ui/shell/program_icon.h"

#include <QDir>
#include <QImageReader>
#include <QString>
#include <QStringList>

namespace cecalc {

QIcon ProgramIcon() {
  QIcon icon;
  const QDir dir(QString::fromLatin1(kProgramIconResource));
  const QStringList names = dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  for (const QString& name : names) {
    const QString path = dir.filePath(name);
    // Giving the size up front keeps the icon from decoding every image
    // just to learn which sizes it has.
    icon.addFile(path, QImageReader(path).size());
  }
  return icon;
}

}  // namespace cecalc
