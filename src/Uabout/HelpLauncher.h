#pragma once
// Opening the help file Help.chm beside the program: with the desktop's viewer for such files when one
// is registered, else (or when starting it fails) in the built-in viewer. Nothing is reported: a missing
// or unreadable file leaves the program as it was.

#include <QString>

#include <functional>

class QUrl;
class QWidget;

namespace lexora {

// The tray menu's route: the program's folder + "/Help.chm".
void OpenHelpFromMenu();
// The title bar's help button: the program's folder + "Help.CHM", found without regard to case, since
// the name was chosen for file systems that ignore it. The owner is not needed to open a file here.
void OpenHelpFromTitleBar(QWidget *owner);

namespace help {

enum class Route { Menu, TitleBar };

// The file a route opens from the given folder, or an empty text when there is none. For the title
// bar's route an empty folder means the bare name in the working directory, for the menu's nothing.
QString ResolveHelpFile(Route route, const QString &folder);

// Opens the route's file from the folder; true when the file was handed to the desktop's viewer or
// shown in the built-in one.
bool OpenHelp(Route route, const QString &folder);

// How a file is handed to the desktop: QDesktopServices::openUrl unless replaced (tests replace it).
// Returns the previous opener.
using Opener = std::function<bool(const QUrl &)>;
Opener SetOpener(Opener opener);

// Whether the desktop has an application registered for help files: `xdg-mime query default` for
// application/vnd.ms-htmlhelp and application/x-chm, unless replaced. Returns the previous one.
using ViewerQuery = std::function<bool()>;
ViewerQuery SetViewerQuery(ViewerQuery query);
bool DesktopHasHelpViewer();

// The built-in viewer: ShowInBuiltInViewer unless replaced. Returns the previous one.
using BuiltInViewer = std::function<bool(const QString &path)>;
BuiltInViewer SetBuiltInViewer(BuiltInViewer viewer);

} // namespace help
} // namespace lexora
