// Every picture the program is built with renders at its design size.
#include "skin/Pictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QSet>

#include <map>

using lexora::skin::Picture;
using lexora::skin::PictureIcon;

namespace {

// The pictures the windows ask for, by name, with the size they are drawn for.
std::map<QString, QSize> DesignSizes() {
    // A std::map keyed by name, so a name added twice keeps only its last size and counts once.
    // The map holds 43 names: 4 tray, 7 menu, 10 badge, 3 title bar pieces, 9 buttons, 8 small
    // glyphs, "about" and "app-icon".
    std::map<QString, QSize> sizes;
    auto add = [&](const QString &name, QSize s) { sizes[name] = s; };
    for (int i = 0; i < 4; ++i)
        add(QString("tray%1").arg(i), {16, 16});
    for (int i = 0; i < 7; ++i)
        add(QString("menu%1").arg(i), {16, 16});
    for (int i = 0; i < 10; ++i)
        add(QString("badge%1").arg(i), {30, 20});
    add("titlebar-left", {57, 48});
    add("titlebar-middle", {8, 48});
    add("titlebar-right", {175, 48});
    // Three buttons by three states give nine names, such as "btn-close-hover", all 19 × 19.
    for (const char *button : {"close", "hide", "help"})
        for (const char *state : {"normal", "hover", "pressed"})
            add(QString("btn-%1-%2").arg(button, state), {19, 19});
    for (const char *p : {"pin0", "pin1", "nav-first", "nav-prior", "nav-next", "nav-last", "glyph-close",
                          "glyph-close-disabled"})
        add(p, {16, 16});
    add("about", {425, 260});
    add("app-icon", {256, 256});
    return sizes;
}

// Any pixel with nonzero alpha makes the picture count as drawn. An image with no pixels has
// nothing to loop over and counts as blank.
bool AllTransparent(const QImage &image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

TEST(Pictures, EveryNamedPictureRendersAtItsDesignSize) {
    for (const auto &[name, size] : DesignSizes()) {
        const QPixmap p = Picture(name);
        ASSERT_FALSE(p.isNull()) << name.toStdString();
        EXPECT_EQ(p.size(), size) << name.toStdString();
        // Only the empty badge is meant to be blank.
        EXPECT_EQ(AllTransparent(p.toImage()), name == "badge0") << name.toStdString();
    }
}

TEST(Pictures, EveryPictureInTheResourcesRendersAndIsNamedAbove) {
    const auto sizes = DesignSizes();
    // Only files ending in .svg directly in the resource directory ":/pictures" are listed.
    const QStringList files = QDir(":/pictures").entryList({"*.svg"}, QDir::Files);
    // Equal counts, together with every file being a key of the map, make the set of files exactly
    // the set of names.
    EXPECT_EQ(files.size(), static_cast<qsizetype>(sizes.size()));
    for (const QString &file : files) {
        // chopped(4) drops ".svg", so "menu3.svg" is looked up as "menu3".
        const QString name = file.chopped(4);
        const QPixmap p = Picture(name);
        EXPECT_FALSE(p.isNull()) << file.toStdString();
        EXPECT_TRUE(sizes.count(name)) << file.toStdString() << " is not one the windows use";
    }
}

TEST(Pictures, GivenSizeAndMissingNames) {
    EXPECT_EQ(Picture("tray1", QSize(32, 32)).size(), QSize(32, 32));
    EXPECT_EQ(Picture("app-icon", QSize(48, 48)).size(), QSize(48, 48));
    // The cache keeps sizes apart.
    EXPECT_EQ(Picture("tray1").size(), QSize(16, 16));
    EXPECT_TRUE(Picture("no-such-picture").isNull());
    EXPECT_TRUE(Picture("").isNull());
    // A name that climbs out of the pictures directory also gives a null pixmap.
    EXPECT_TRUE(Picture("../theme/msn").isNull());
    EXPECT_TRUE(PictureIcon("no-such-picture").isNull());
    const QIcon icon = PictureIcon("menu3", QSize(16, 16));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).size(), QSize(16, 16));
}

} // namespace
