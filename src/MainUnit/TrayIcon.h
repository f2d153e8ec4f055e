#pragma once
// The main window's place in the tray: the icon with its four pictures, the menu pictures and the tray
// menu. It reports what happens to it by signals and leaves every decision to the main window.

#include <QIcon>
#include <QObject>

#include <array>

class QAction;
class QPoint;
class QSystemTrayIcon;
class QWidget;

namespace lexora {
namespace skin {
class FlatMenu;
} // namespace skin

class TrayIcon final : public QObject {
    Q_OBJECT
  public:
    // window: the main window; the menu is its child, so it shows over it and is found under it by name.
    explicit TrayIcon(QWidget *window);

    // The tray picture for the main window's visibility and the capture switch (0 to 3).
    static int PictureIndex(bool windowShown, bool captureOn);

    // Puts the icon into the tray with the given picture, and takes it out again.
    void addToTray(int picture);
    void removeFromTray();
    // Changes the picture (also before the icon is in the tray); pictureChanged follows every time.
    void setPicture(int picture);
    int picture() const { return picture_; }

    // A picture of the menus, by its index (0 show window … 6 help).
    const QIcon &menuPicture(int index) const;
    skin::FlatMenu *menu() const { return iconPopupMnu; }
    void popupMenu(const QPoint &globalPos);
    // The show/hide item's caption and picture for a shown or a hidden window.
    void labelShowHideItem(bool windowShown);
    // The capture item's check mark, and the capture item taken out of use for good.
    void checkCaptureItem(bool checked);
    void disableCaptureItem();

  signals:
    // A mouse message over the icon, as the tray callback carries it in its lParam (WM_LBUTTONDOWN …).
    void activated(int mouseMessage);
    void pictureChanged(int picture);
    void menuAboutToShow(QObject *menu);
    // An item of the tray menu was chosen; the item comes along.
    void showHideWinMnuChosen(QObject *item);
    void mouseTraMnuChosen(QObject *item);
    void A1Chosen(QObject *item);
    void aboutMnuChosen(QObject *item);
    void exitMnuChosen(QObject *item);

  private:
    QSystemTrayIcon *icon_ = nullptr; // made when the icon first goes into the tray
    std::array<QIcon, 4> ImageList_TrayIcons;
    std::array<QIcon, 7> ImageList_MnuPics;
    skin::FlatMenu *iconPopupMnu = nullptr;
    QAction *showHideWinMnu = nullptr;
    QAction *mouseTraMnu = nullptr;
    QAction *A1 = nullptr;
    QAction *aboutMnu = nullptr;
    QAction *exitMnu = nullptr;
    int picture_ = -1;
};

} // namespace lexora
