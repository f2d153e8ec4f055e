/*
 * Finds the help file in a folder and opens it, first with the desktop's registered viewer and
 * otherwise with the built-in viewer. The opener, the viewer query and the built-in viewer each
 * live in a function-local static. The Set functions replace them and return the previous one, so
 * a caller can put it back. The two routes differ in matching the name: the menu route needs
 * exactly "Help.chm", while the title-bar route accepts any letter case of "Help.CHM".
 */
#include "Uabout/HelpLauncher.h"

#include "HelpViewer/HelpViewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace lexora {
namespace help {
namespace {

Opener &CurrentOpener() {
    // QDesktopServices starts the handler (xdg-open) detached, so this returns at once.
    static Opener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

ViewerQuery &CurrentViewerQuery() {
    static ViewerQuery query = [] { return DesktopHasHelpViewer(); };
    return query;
}

BuiltInViewer &CurrentBuiltInViewer() {
    static BuiltInViewer viewer = [](const QString &path) { return ShowInBuiltInViewer(path); };
    return viewer;
}

bool IsFile(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The entry of the folder whose name equals the given one apart from letter case; the exact name first.
QString FindIgnoringCase(const QString &folder, const QString &name) {
    // An empty folder means the current directory.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (IsFile(dir.filePath(name)))
        return dir.filePath(name);
    // Sorted by name, so when several spellings exist the first in that order wins; hidden and
    // system files are included.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && IsFile(dir.filePath(entry)))
            return dir.filePath(entry);
    return {};
}

} // namespace

QString ResolveHelpFile(Route route, const QString &folder) {
    if (route == Route::Menu) {
        // Unlike the title-bar route, the menu route finds nothing for an empty folder.
        if (folder.isEmpty())
            return {};
        const QString path = QDir(folder).filePath(QStringLiteral("Help.chm"));
        return IsFile(path) ? path : QString();
    }
    return FindIgnoringCase(folder, QStringLiteral("Help.CHM"));
}

bool OpenHelp(Route route, const QString &folder) {
    const QString path = ResolveHelpFile(route, folder);
    if (path.isEmpty())
        return false;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The desktop's viewer first, when there is one: the opener cannot tell whether a viewer exists,
    // only whether xdg-open started, and xdg-open with nothing registered shows nothing.
    const Opener &opener = CurrentOpener();
    const ViewerQuery &query = CurrentViewerQuery();
    // An empty function, a query answering false, or an opener that fails each lead to the
    // built-in viewer.
    if (opener && query && query() && opener(QUrl::fromLocalFile(absolute)))
        return true;
    const BuiltInViewer &viewer = CurrentBuiltInViewer();
    return viewer && viewer(absolute);
}

bool DesktopHasHelpViewer() {
    // A registered default for either of the two MIME types is enough.
    for (const char *type : {"application/vnd.ms-htmlhelp", "application/x-chm"}) {
        QProcess xdgMime;
        xdgMime.setProcessChannelMode(QProcess::SeparateChannels);
        xdgMime.start(QStringLiteral("xdg-mime"),
                      {QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(type)});
        if (!xdgMime.waitForStarted(2000))
            return false; // no xdg-utils: nothing would open the file either
        if (!xdgMime.waitForFinished(3000)) {
            // A hung query is killed and reaped, and the next type is tried.
            xdgMime.kill();
            xdgMime.waitForFinished(1000);
            continue;
        }
        // A successful run that prints a non-empty name means a default handler is registered.
        if (xdgMime.exitStatus() == QProcess::NormalExit && xdgMime.exitCode() == 0 &&
            !xdgMime.readAllStandardOutput().trimmed().isEmpty())
            return true;
    }
    return false;
}

Opener SetOpener(Opener opener) {
    // An empty function makes OpenHelp skip that step.
    Opener previous = std::move(CurrentOpener());
    CurrentOpener() = std::move(opener);
    return previous;
}

ViewerQuery SetViewerQuery(ViewerQuery query) {
    ViewerQuery previous = std::move(CurrentViewerQuery());
    CurrentViewerQuery() = std::move(query);
    return previous;
}

BuiltInViewer SetBuiltInViewer(BuiltInViewer viewer) {
    BuiltInViewer previous = std::move(CurrentBuiltInViewer());
    CurrentBuiltInViewer() = std::move(viewer);
    return previous;
}

} // namespace help

void OpenHelpFromMenu() {
    // The result is dropped: with no help file or no viewer that opens it, nothing happens.
    help::OpenHelp(help::Route::Menu, QCoreApplication::applicationDirPath());
}

void OpenHelpFromTitleBar(QWidget *) {
    help::OpenHelp(help::Route::TitleBar, QCoreApplication::applicationDirPath());
}

} // namespace lexora
