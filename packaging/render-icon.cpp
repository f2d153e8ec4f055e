// Renders a scalable picture into a square PNG file at build time:
//   lexora-render-icon SOURCE.svg SIZE OUTPUT.png
// Exit status: 0 written, 1 the picture could not be read or the file written, 2 usage error.

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

namespace {

int Fail(const char *what, const QString &detail) {
    std::fprintf(stderr, "lexora-render-icon: %s: %s\n", what, qUtf8Printable(detail));
    return 1;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lexora-render-icon SOURCE.svg SIZE OUTPUT.png\n");
        return 2;
    }
    char *end = nullptr;
    long size = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != '\0' || size < 1 || size > 4096) {
        std::fprintf(stderr, "lexora-render-icon: bad size '%s' (want 1 to 4096)\n", argv[2]);
        return 2;
    }
    // Only shapes are drawn, into an image: no application object, no display.
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString output = QString::fromLocal8Bit(argv[3]);
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return Fail("cannot read the picture", source);

    const int side = static_cast<int>(size);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&painter, QRectF(0, 0, side, side));
    }

    // A picture that drew nothing (all transparent) is a broken source, not an icon.
    bool drawn = false;
    for (int y = 0; y < side && !drawn; ++y)
        for (int x = 0; x < side && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) != 0;
    if (!drawn)
        return Fail("the picture drew nothing", source);

    if (!image.save(output, "PNG"))
        return Fail("cannot write", output);
    return 0;
}
