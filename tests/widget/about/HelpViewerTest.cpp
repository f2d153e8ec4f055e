// The built-in help viewer on the real compiled help file: its first page, a link followed inside the
// file, a picture read from it, the contents; and files it cannot read.
#include "HelpViewer/HelpViewer.h"
#include "HelpViewer/ChmArchive.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace lexora::help {
namespace {

// The first anchor in the shown page that leads to href, as a point in the browser's viewport.
std::optional<QPoint> AnchorPoint(QTextBrowser *browser, const QString &href) {
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isAnchor() && f.charFormat().anchorHref() == href) {
                QTextCursor cursor(browser->document());
                cursor.setPosition(f.position() + f.length() / 2);
                return browser->cursorRect(cursor).center();
            }
        }
    }
    return std::nullopt;
}

// The pictures the shown page names, each as the document has it (loaded through the browser).
std::vector<QImage> PagePictures(QTextBrowser *browser) {
    std::vector<QImage> pictures;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl url = browser->source().resolved(QUrl(format.toImageFormat().name()));
            pictures.push_back(
                browser->document()->resource(QTextDocument::ImageResource, url).value<QImage>());
        }
    }
    return pictures;
}

TEST(HelpViewer, ShowsTheFirstPageFollowsALinkAndLoadsPictures) {
    HelpViewer viewer(LEXORA_HELP_FILE);
    ASSERT_TRUE(viewer.isOpen());
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTextBrowser *browser = viewer.browser();

    // The default topic, titled as its page; the window names the page and the help file.
    EXPECT_EQ(browser->source(), QUrl("chm:/index.html"));
    EXPECT_EQ(browser->documentTitle(), QString::fromUtf8("欢迎使用 Lexora"));
    EXPECT_EQ(viewer.windowTitle(), QString::fromUtf8("欢迎使用 Lexora - Lexora 帮助"));
    EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("两种查词方式")));

    // Its picture of the strip, read from the file.
    const std::vector<QImage> pictures = PagePictures(browser);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].size(), QSize(523, 48));

    // The contents list every topic; the shown one is selected.
    QTreeWidget *contents = viewer.contents();
    ASSERT_EQ(contents->topLevelItemCount(), 8);
    EXPECT_EQ(contents->topLevelItem(0)->text(0), QString::fromUtf8("欢迎使用 Lexora"));
    EXPECT_EQ(contents->topLevelItem(7)->text(0), QString::fromUtf8("常见问题"));
    EXPECT_EQ(contents->currentItem(), contents->topLevelItem(0));

    // A click on a link opens that page from the file.
    const std::optional<QPoint> link = AnchorPoint(browser, "lookup.html");
    ASSERT_TRUE(link);
    QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, *link);
    EXPECT_EQ(browser->source(), QUrl("chm:/lookup.html"));
    EXPECT_EQ(browser->documentTitle(), QString::fromUtf8("查找缩略词"));
    EXPECT_EQ(viewer.windowTitle(), QString::fromUtf8("查找缩略词 - Lexora 帮助"));
    EXPECT_TRUE(browser->toPlainText().contains(QString::fromUtf8("精确查找")));
    EXPECT_EQ(contents->currentItem()->text(0), QString::fromUtf8("查找缩略词"));

    // A topic of the contents, and back again.
    contents->itemClicked(contents->topLevelItem(7), 0);
    EXPECT_EQ(browser->documentTitle(), QString::fromUtf8("常见问题"));
    browser->backward();
    EXPECT_EQ(browser->documentTitle(), QString::fromUtf8("查找缩略词"));
}

TEST(HelpViewer, ReadsTheFilesTitleTopicsAndObjects) {
    ChmArchive chm(LEXORA_HELP_FILE);
    ASSERT_TRUE(chm.isOpen());
    EXPECT_EQ(chm.title(), QString::fromUtf8("Lexora 帮助"));
    EXPECT_EQ(chm.defaultTopic(), "/index.html");
    ASSERT_EQ(chm.contents().size(), 8);
    EXPECT_EQ(chm.contents()[1].local, "lookup.html");
    EXPECT_TRUE(chm.read("lexora.css"));
    EXPECT_TRUE(chm.read("strip.png"));
    EXPECT_TRUE(chm.read(ObjectPath("/sub/../strip.png")));
    EXPECT_FALSE(chm.read("/none.html"));
    const struct {
        const char *url, *object;
    } paths[] = {{"/index.html", "/index.html"},
                 {"lookup.html", "/lookup.html"},
                 {"/a/../b.html#part", "/b.html"},
                 {"/x.html?q=1", "/x.html"},
                 {"/../../etc/passwd", "/etc/passwd"}};
    for (const auto &p : paths)
        EXPECT_EQ(ObjectPath(p.url), p.object) << p.url;
}

TEST(HelpViewer, FilesItCannotReadShowNothing) {
    QTemporaryDir dir;
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    QFile real(LEXORA_HELP_FILE);
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray whole = real.readAll();
    const QString files[] = {
        dir.filePath("missing.chm"), write("empty.chm", {}), write("text.chm", "not a help file at all\n"),
        write("cut.chm", whole.left(0x60)), // the headers, cut short before the directory
    };
    const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(HelpViewer(file).isOpen());
        EXPECT_FALSE(ShowInBuiltInViewer(file));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
}

TEST(HelpViewer, OneWindowShowsTheHelpFile) {
    ASSERT_TRUE(ShowInBuiltInViewer(LEXORA_HELP_FILE));
    ASSERT_TRUE(ShowInBuiltInViewer(LEXORA_HELP_FILE));
    std::vector<HelpViewer *> viewers;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<HelpViewer *>(w); v && v->isVisible())
            viewers.push_back(v);
    ASSERT_EQ(viewers.size(), 1u);
    EXPECT_EQ(viewers[0]->browser()->documentTitle(), QString::fromUtf8("欢迎使用 Lexora"));
    viewers[0]->close(); // deletes itself
}

} // namespace
} // namespace lexora::help
