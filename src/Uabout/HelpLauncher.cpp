#include "Uabout/HelpLauncher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace lexora {
namespace help {
namespace {

Opener &CurrentOpener() {
    // QDesktopServices starts the handler (xdg-open) detached, so this returns at once.
    static Opener opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

bool IsFile(const QString &path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

// The entry of the folder whose name equals the given one apart from letter case; the exact name first.
QString FindIgnoringCase(const QString &folder, const QString &name) {
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (IsFile(dir.filePath(name)))
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && IsFile(dir.filePath(entry)))
            return dir.filePath(entry);
    return {};
}

} // namespace

QString ResolveHelpFile(Route route, const QString &folder) {
    if (route == Route::Menu) {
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
    const Opener &opener = CurrentOpener();
    return opener && opener(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

Opener SetOpener(Opener opener) {
    Opener previous = std::move(CurrentOpener());
    CurrentOpener() = std::move(opener);
    return previous;
}

} // namespace help

void OpenHelpFromMenu() { help::OpenHelp(help::Route::Menu, QCoreApplication::applicationDirPath()); }

void OpenHelpFromTitleBar(QWidget *) { help::OpenHelp(help::Route::TitleBar, QCoreApplication::applicationDirPath()); }

} // namespace lexora
