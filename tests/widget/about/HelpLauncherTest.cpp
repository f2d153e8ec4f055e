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

// Records what would be handed to the desktop, instead of starting a viewer; the desktop has a viewer
// registered for help files unless told otherwise.
class RecordingOpener {
  public:
    explicit RecordingOpener(bool result = true, bool registered = true)
        : previous_(help::SetOpener([this, result](const QUrl &url) {
              urls.push_back(url);
              return result;
          })),
          previousQuery_(help::SetViewerQuery([registered] { return registered; })) {}
    ~RecordingOpener() {
        help::SetOpener(previous_);
        help::SetViewerQuery(previousQuery_);
    }
    RecordingOpener(const RecordingOpener &) = delete;
    RecordingOpener &operator=(const RecordingOpener &) = delete;
    std::vector<QUrl> urls;

  private:
    help::Opener previous_;
    help::ViewerQuery previousQuery_;
};

// Records what the built-in viewer would show, instead of showing it.
class RecordingBuiltInViewer {
  public:
    explicit RecordingBuiltInViewer(bool result = true)
        : previous_(help::SetBuiltInViewer([this, result](const QString &path) {
              paths.push_back(path);
              return result;
          })) {}
    ~RecordingBuiltInViewer() { help::SetBuiltInViewer(previous_); }
    RecordingBuiltInViewer(const RecordingBuiltInViewer &) = delete;
    RecordingBuiltInViewer &operator=(const RecordingBuiltInViewer &) = delete;
    std::vector<QString> paths;

  private:
    help::BuiltInViewer previous_;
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

// The desktop's viewer first; the built-in one when none is registered or starting it fails.
TEST(HelpLauncher, TheBuiltInViewerTakesOverWhenTheDesktopHasNone) {
    QTemporaryDir dir;
    Touch(dir.filePath("Help.chm"));
    const QString file = QFileInfo(dir.filePath("Help.chm")).absoluteFilePath();
    const struct {
        const char *name;
        bool registered, starts;
        size_t handedToDesktop, shownBuiltIn;
    } cases[] = {
        {"a viewer is registered and starts", true, true, 1, 0},
        {"no viewer is registered", false, true, 0, 1},
        {"the registered viewer does not start", true, false, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOpener opener(c.starts, c.registered);
        RecordingBuiltInViewer builtIn;
        EXPECT_TRUE(help::OpenHelp(Route::TitleBar, dir.path()));
        EXPECT_EQ(opener.urls.size(), c.handedToDesktop);
        ASSERT_EQ(builtIn.paths.size(), c.shownBuiltIn);
        if (c.shownBuiltIn) {
            EXPECT_EQ(builtIn.paths.front(), file);
        }
    }
}

// Neither viewer can show it (no viewer registered, and the file is no help file): nothing shows.
TEST(HelpLauncher, AnUnreadableFileWithoutAViewerLeavesTheProgramAsItWas) {
    QTemporaryDir dir;
    Touch(dir.filePath("Help.chm"));
    const int windowsBefore = static_cast<int>(QApplication::topLevelWidgets().size());
    RecordingOpener opener(/*result=*/false);
    EXPECT_FALSE(help::OpenHelp(Route::Menu, dir.path()));
    EXPECT_EQ(opener.urls.size(), 1u);
    QCoreApplication::processEvents();
    EXPECT_EQ(MessageBoxes(), 0);
    EXPECT_EQ(static_cast<int>(QApplication::topLevelWidgets().size()), windowsBefore);
}

// The desktop's registration is asked of xdg-mime, for either name of the help files' type.
TEST(HelpLauncher, AsksXdgMimeForARegisteredViewer) {
    QTemporaryDir bin;
    const QByteArray path = qgetenv("PATH");
    auto fakeXdgMime = [&](const QByteArray &script) {
        QFile f(bin.filePath("xdg-mime"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + script);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    qputenv("PATH", bin.path().toLocal8Bit());
    const struct {
        const char *name;
        QByteArray script; // empty: no xdg-mime at all
        bool registered;
    } cases[] = {
        {"registered for the usual type", "[ \"$3\" = application/vnd.ms-htmlhelp ] && echo xchm.desktop\n",
         true},
        {"registered for the older type",
         "[ \"$3\" = application/x-chm ] && echo kchmviewer.desktop\nexit 0\n", true},
        {"nothing registered", "exit 0\n", false},
        {"xdg-mime fails", "echo oops >&2; exit 4\n", false},
        {"no xdg-mime", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(bin.filePath("xdg-mime"));
        if (!c.script.isEmpty())
            fakeXdgMime(c.script);
        EXPECT_EQ(help::DesktopHasHelpViewer(), c.registered);
    }
    qputenv("PATH", path);
}

} // namespace
} // namespace lexora
