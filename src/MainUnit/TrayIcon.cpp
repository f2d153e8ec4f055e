/*
 * Holds the tray icon's four pictures, seven menu pictures and the tray menu, and re-sends Qt's
 * tray and menu signals as signals of its own for the main window to handle. The pictures and the
 * menu are built in the constructor, while the system tray icon is created on the first addToTray
 * and reused after that. Both setPicture and addToTray report the new index through
 * pictureChanged. The window decides how the menu items are labelled, checked and disabled through
 * the small setters at the end.
 */
#include "MainUnit/TrayIcon.h"

#include "MainUnit/ApplicationTitle.h"
#include "messages/Messages.h"
#include "skin/FlatMenu.h"
#include "skin/Pictures.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <QWidget>

namespace lexora {

// The object is parented to the window, so it is deleted with it. The menu is also made a child of
// the window rather than of this object.
TrayIcon::TrayIcon(QWidget *window) : QObject(window) {
    setObjectName("Tray");
    for (int i = 0; i < 4; ++i)
        ImageList_TrayIcons[static_cast<std::size_t>(i)] =
            skin::PictureIcon(QString("tray%1").arg(i), QSize(16, 16));
    for (int i = 0; i < 7; ++i)
        ImageList_MnuPics[static_cast<std::size_t>(i)] =
            skin::PictureIcon(QString("menu%1").arg(i), QSize(16, 16));

    iconPopupMnu = new skin::FlatMenu(QColor(215, 215, 215), window);
    iconPopupMnu->setObjectName("iconPopupMnu");
    // The show/hide item starts with the hide label and menu picture 1. labelShowHideItem swaps
    // both each time the menu pops up.
    showHideWinMnu = iconPopupMnu->addAction(ImageList_MnuPics[1], "隐藏窗口 (&H)");
    showHideWinMnu->setObjectName("showHideWinMnu");
    mouseTraMnu = iconPopupMnu->addAction("鼠标取词 (&M)");
    mouseTraMnu->setObjectName("mouseTraMnu");
    mouseTraMnu->setCheckable(true);
    iconPopupMnu->addSeparator();
    A1 = iconPopupMnu->addAction(ImageList_MnuPics[6], "联机帮助 (&H)");
    A1->setObjectName("A1");
    aboutMnu = iconPopupMnu->addAction(ImageList_MnuPics[2], "关于Lexora (&A)");
    aboutMnu->setObjectName("aboutMnu");
    iconPopupMnu->addSeparator();
    exitMnu = iconPopupMnu->addAction(ImageList_MnuPics[3], "退出程序 (&E)");
    exitMnu->setObjectName("exitMnu");
    connect(iconPopupMnu, &QMenu::aboutToShow, this, [this] { emit menuAboutToShow(iconPopupMnu); });
    connect(showHideWinMnu, &QAction::triggered, this, [this] { emit showHideWinMnuChosen(showHideWinMnu); });
    connect(mouseTraMnu, &QAction::triggered, this, [this] { emit mouseTraMnuChosen(mouseTraMnu); });
    connect(A1, &QAction::triggered, this, [this] { emit A1Chosen(A1); });
    connect(aboutMnu, &QAction::triggered, this, [this] { emit aboutMnuChosen(aboutMnu); });
    connect(exitMnu, &QAction::triggered, this, [this] { emit exitMnuChosen(exitMnu); });
}

// Shown adds 0 and hidden adds 2; capture on adds 0 and off adds 1. So shown with capture on gives
// 0, shown with capture off gives 1, hidden with capture on gives 2, and hidden with capture off
// gives 3.
int TrayIcon::PictureIndex(bool windowShown, bool captureOn) {
    return (windowShown ? 0 : 2) + (captureOn ? 0 : 1);
}

void TrayIcon::addToTray(int picture) {
    // The icon is created and connected only once. Later calls only change its picture and show it
    // again, for example after removeFromTray hid it.
    if (!icon_) {
        icon_ = new QSystemTrayIcon(this);
        icon_->setObjectName("TrayIcon");
        icon_->setToolTip(kApplicationTitle);
        // Qt's activations stand for the mouse messages of the tray callback. Qt gets no context menu:
        // the main window pops the tray menu up itself.
        connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A double click or a middle click is still emitted, but WMNotifyIcon ignores both in
            // its default branch. Unknown emits nothing at all.
            switch (reason) {
            case QSystemTrayIcon::Trigger:
                emit activated(WM_LBUTTONDOWN);
                break;
            case QSystemTrayIcon::Context:
                emit activated(WM_RBUTTONDOWN);
                break;
            case QSystemTrayIcon::DoubleClick:
                emit activated(WM_LBUTTONDBLCLK);
                break;
            case QSystemTrayIcon::MiddleClick:
                emit activated(WM_MBUTTONDOWN);
                break;
            case QSystemTrayIcon::Unknown:
                break;
            }
        });
    }
    picture_ = picture;
    // picture indexes the four tray pictures, so it must lie between 0 and 3.
    icon_->setIcon(ImageList_TrayIcons[static_cast<std::size_t>(picture_)]);
    icon_->show();
    emit pictureChanged(picture_);
}

void TrayIcon::removeFromTray() {
    // This hides the icon but keeps the object, so a later addToTray can show it again. A call
    // made before any addToTray does nothing.
    if (icon_)
        icon_->hide();
}

void TrayIcon::setPicture(int picture) {
    // With no icon yet, only picture_ is stored and pictureChanged is still emitted.
    picture_ = picture;
    if (icon_)
        icon_->setIcon(ImageList_TrayIcons[static_cast<std::size_t>(picture_)]);
    emit pictureChanged(picture_);
}

const QIcon &TrayIcon::menuPicture(int index) const {
    return ImageList_MnuPics[static_cast<std::size_t>(index)];
}

void TrayIcon::popupMenu(const QPoint &globalPos) {
    iconPopupMnu->popup(globalPos);
}

void TrayIcon::labelShowHideItem(bool windowShown) {
    // The label and picture follow the window's state: picture 1 goes with "hide" while the window
    // is shown, and picture 0 goes with "show" while it is hidden.
    if (windowShown) {
        showHideWinMnu->setText("隐藏窗口 (&H)");
        showHideWinMnu->setIcon(ImageList_MnuPics[1]);
    } else {
        showHideWinMnu->setText("显示窗口 (&S)");
        showHideWinMnu->setIcon(ImageList_MnuPics[0]);
    }
}

void TrayIcon::checkCaptureItem(bool checked) {
    mouseTraMnu->setChecked(checked);
}

// The item is both unchecked and disabled, so it cannot be turned back on. StartCaptureBinding
// calls this when the capture binding fails to start.
void TrayIcon::disableCaptureItem() {
    mouseTraMnu->setChecked(false);
    mouseTraMnu->setEnabled(false);
}

} // namespace lexora
