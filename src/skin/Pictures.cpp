/*
 * Renders the compiled-in SVG pictures to pixmaps and wraps them as icons. Each rendering is kept
 * in the process-wide QPixmapCache under a key of picture name and requested size, so a later
 * request for the same pair skips the SVG.
 */
#include "skin/Pictures.h"

#include "skin/Resources.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace lexora::skin {

QPixmap Picture(const QString &name, QSize size) {
    EnsureResources();
    const QString path = QStringLiteral(":/pictures/%1.svg").arg(name);
    // The key holds the size as requested, not as rendered, so an empty size and the design size
    // are cached as separate entries.
    const QString key =
        QStringLiteral("lexora-picture/%1/%2x%3").arg(name).arg(size.width()).arg(size.height());
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    if (!QFile::exists(path))
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // With an empty size the SVG's own design size is used; a zero design size gives a null
    // pixmap.
    const QSize target = size.isEmpty() ? renderer.defaultSize() : size;
    if (target.isEmpty())
        return {};
    pixmap = QPixmap(target);
    // The fill keeps whatever the SVG leaves undrawn transparent.
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon PictureIcon(const QString &name, QSize size) {
    const QPixmap pixmap = Picture(name, size);
    if (pixmap.isNull())
        return {};
    return QIcon(pixmap);
}

} // namespace lexora::skin
