#pragma once
// The program's pictures, drawn as SVG under resources/pictures and compiled into the program.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace lexora::skin {

// The picture named e.g. "tray0" rendered at the given size (its design size when size is empty).
// A missing picture gives a null pixmap.
QPixmap Picture(const QString &name, QSize size = {});
QIcon PictureIcon(const QString &name, QSize size = {});

} // namespace lexora::skin
