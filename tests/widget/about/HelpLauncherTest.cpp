// Opening the help file: which file each route finds, and that a missing file or viewer changes nothing.
#include "Uabout/HelpLauncher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace lexora {
namespace {

using help::Route;

// Records what would be handed to the desktop, instead of starting a viewer.
class RecordingOpener {
public:
    explicit RecordingOpener(bool result = true)
        : previous_(help::SetOpener([this, result](const QUrl &url) {
              urls.push_back(url);
              return result;
          })) {}
    ~RecordingOpener() { help::SetOpener(previous_); }
    RecordingOpener(const RecordingOpener &) = delete;
    RecordingOpener &operator=(const RecordingOpener &) = delete;
    std::vector<QUrl> urls;

private:
    help::Opener previous_;
};

void Touch(const QString &path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("ITSF");
}

int MessageBoxes() {
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<QMessageBox *>(w) != nullptr;
    return n;
}

TEST(HelpLauncher, EachRouteFindsItsFile) {
    const struct {
        const char *name;
        std::vector<const char *> files; // in the program's folder
        const char *menu;                // what the tray menu's route opens ("" none)
        const char *titleBar;            // what the title bar's route opens
    } cases[] = {
        {"as built", {"Help.chm"}, "Help.chm", "Help.chm"},
        {"upper-case extension", {"Help.CHM"}, "", "Help.CHM"},
        {"other case", {"HELP.chm"}, "", "HELP.chm"},
        {"both, exact name first", {"Help.chm", "Help.CHM"}, "Help.chm", "Help.CHM"},
        {"none", {"Other.chm", "Help.chm.bak"}, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const char *f : c.files)
            Touch(dir.filePath(f));
        const QString menu = help::ResolveHelpFile(Route::Menu, dir.path());
        const QString title = help::ResolveHelpFile(Route::TitleBar, dir.path());
        EXPECT_EQ(menu.isEmpty() ? QString() : QFileInfo(menu).fileName(), QString(c.menu));
        EXPECT_EQ(title.isEmpty() ? QString() : QFileInfo(title).fileName(), QString(c.titleBar));
    }
}

TEST(HelpLauncher, AFolderNamedLikeTheFileIsNotOpened) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("Help.chm"));
    EXPECT_TRUE(help::ResolveHelpFile(Route::Menu, dir.path()).isEmpty());
    EXPECT_TRUE(help::ResolveHelpFile(Route::TitleBar, dir.path()).isEmpty());
}

TEST(HelpLauncher, HandsTheFileToTheDesktopAsAFileUrl) {
    QTemporaryDir dir;
    Touch(dir.filePath("Help.chm"));
    RecordingOpener opener;
    EXPECT_TRUE(help::OpenHelp(Route::Menu, dir.path()));
    EXPECT_TRUE(help::OpenHelp(Route::TitleBar, dir.path()));
    ASSERT_EQ(opener.urls.size(), 2u);
    for (const QUrl &url : opener.urls) {
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), QFileInfo(dir.filePath("Help.chm")).absoluteFilePath());
    }
}

// The program's own routes look beside the program, where the build puts the compiled help file.
TEST(HelpLauncher, BothRoutesOpenTheHelpFileBesideTheProgram) {
    ASSERT_TRUE(QFileInfo::exists(LEXORA_HELP_FILE));
    ASSERT_EQ(QFileInfo(LEXORA_HELP_FILE).absolutePath(), QCoreApplication::applicationDirPath());
    RecordingOpener opener;
    OpenHelpFromMenu();
    OpenHelpFromTitleBar(nullptr);
    ASSERT_EQ(opener.urls.size(), 2u);
    EXPECT_EQ(opener.urls[0], QUrl::fromLocalFile(LEXORA_HELP_FILE));
    EXPECT_EQ(opener.urls[1], QUrl::fromLocalFile(LEXORA_HELP_FILE));
}

TEST(HelpLauncher, AMissingFileLeavesTheProgramAsItWas) {
    QTemporaryDir dir;
    const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    {
        RecordingOpener opener;
        EXPECT_FALSE(help::OpenHelp(Route::Menu, dir.path()));
        EXPECT_FALSE(help::OpenHelp(Route::TitleBar, dir.path()));
        EXPECT_FALSE(help::OpenHelp(Route::Menu, QString()));
        EXPECT_TRUE(opener.urls.empty()) << "nothing is handed to the desktop";
    }
    // With the desktop's own handler in place as well: nothing starts, nothing is shown.
    EXPECT_FALSE(help::OpenHelp(Route::Menu, dir.path()));
    EXPECT_FALSE(help::OpenHelp(Route::TitleBar, dir.path()));
    QCoreApplication::processEvents();
    EXPECT_EQ(MessageBoxes(), 0);
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
}

TEST(HelpLauncher, AMissingViewerLeavesTheProgramAsItWas) {
    QTemporaryDir dir;
    Touch(dir.filePath("Help.chm"));
    RecordingOpener opener(/*result=*/false);
    EXPECT_FALSE(help::OpenHelp(Route::Menu, dir.path()));
    EXPECT_EQ(opener.urls.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(MessageBoxes(), 0);
}

} // namespace
} // namespace lexora
