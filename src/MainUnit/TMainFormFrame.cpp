// The main window's frame: heights and shape, showing and hiding, the tray icon and the menus.

#include "MainUnit/TMainForm.h"

#include "FlyingForm/TFForm.h"
#include "MainUnit/TrayIcon.h"
#include "Uabout/HelpLauncher.h"
#include "Uabout/Tfrmabout.h"
#include "capture/CaptureController.h"
#include "geometry/WindowGeometry.h"
#include "messages/Messages.h"
#include "skin/SkinButton.h"
#include "skin/SkinTitleBar.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QHideEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

namespace lexora {
namespace {

// Each one-pixel-high span from RoundRectSpans becomes a rectangle from left to right on row y.
// The union of these rectangles is the rounded shape.
QRegion RoundRectRegion(int width, int height, int ellipseWidth, int ellipseHeight) {
    QRegion region;
    for (const auto &span : geometry::RoundRectSpans(width, height, ellipseWidth, ellipseHeight))
        region += QRect(span.left, span.y, span.right - span.left, 1);
    return region;
}

} // namespace

int TMainForm::TrayPictureIndex() const {
    // Combines visibility with the capture switch. For example, a shown window with capture off
    // gives 0 + 1 = 1.
    return TrayIcon::PictureIndex(isVisible(), capture_->isOn());
}

void TMainForm::UpdateTrayPicture() {
    tray_->setPicture(TrayPictureIndex());
}

void TMainForm::SetWindowHeight(int height) {
    // Only the height changes. The resize reaches resizeEvent, which rebuilds the mask and moves
    // the bottom strip to the new bottom edge.
    resize(width(), height);
}

void TMainForm::Collapse() {
    // The title bar's height leaves only the input strip visible.
    SetWindowHeight(suiFrmTitleBar->height());
    Panel4->hide();
}

// A second start shows a hidden window, or beeps when the window is already visible.
void TMainForm::CallInstance() {
    if (!isVisible())
        showHideWinMnuClick(this);
    else
        QApplication::beep();
}

void TMainForm::showHideWinMnuClick(QObject *) {
    if (isVisible()) {
        hide();
    } else {
        show();
        raise();
        activateWindow();
    }
    // The tray picture depends on visibility, so it is refreshed after every toggle, whichever
    // control caused it.
    UpdateTrayPicture();
}

void TMainForm::WMNotifyIcon(int lParam) {
    switch (lParam) {
    // A left click toggles the window and a right click pops up the tray menu at the cursor.
    case WM_LBUTTONDOWN:
        showHideWinMnuClick(tray_);
        break;
    case WM_RBUTTONDOWN:
        tray_->popupMenu(QCursor::pos());
        break;
    default:
        break; // moves, releases, double-clicks and the middle button do nothing
    }
}

void TMainForm::iconPopupMnuPopup(QObject *) {
    // Only the show/hide item is labelled, whichever menu pops up.
    tray_->labelShowHideItem(isVisible());
}

void TMainForm::suiFrmTitleBarCustomBtnsClick(QObject *, int ButtonIndex) {
    // Custom button 1 toggles the window and button 2 opens help. Any other index does nothing.
    if (ButtonIndex == 1)
        showHideWinMnuClick(suiFrmTitleBar);
    else if (ButtonIndex == 2)
        OpenHelpFromTitleBar(this);
}

void TMainForm::aboutMnuClick(QObject *) {
    Tfrmabout::ShowNew(nullptr);
}

void TMainForm::A1Click(QObject *) {
    OpenHelpFromMenu();
}

void TMainForm::suiImageButton1Click(QObject *) {
    showHideWinMnuClick(suiImageButton1);
}

void TMainForm::mainMnuBtnClick(QObject *) {
    const QWidget *b = mainMnuBtn;
    // The menu opens in screen coordinates just below the main-menu button. Its left edge sits 5
    // pixels left of the button's right edge, computed from the window position plus the button
    // position.
    tray_->popupMenu(QPoint(x() + b->x() + b->width() - 5, y() + b->y() + b->height()));
}

void TMainForm::Title_MainMnuBtnClick(QObject *) {
    if (Input_CmBox->isVisible())
        Input_CmBox->setFocus();
    tray_->popupMenu(QCursor::pos());
}

void TMainForm::MainSplitterCanResize(QObject *, int &NewSize, bool &Accept) {
    // A refused size clears Accept. An accepted one leaves Accept as the caller set it.
    if (!geometry::SplitterAccepts(NewSize))
        Accept = false;
}

void TMainForm::exitMnuClick(QObject *) {
    // close() goes through closeEvent, which queues a quit. btnexit instead quits directly.
    close();
}

void TMainForm::btnexitClick(QObject *) {
    QApplication::quit();
}

void TMainForm::FormShow() {
    // Above the floating window when that one shows.
    if (const TFForm *floating = capture_->floatingForm(); floating && floating->isVisible())
        raise();
    // Each show starts collapsed to the title bar's height.
    SetWindowHeight(suiFrmTitleBar->height());
}

void TMainForm::FormHide() {
    // While the window is hidden, the capture timer runs only when capture is switched on.
    capture_->setTimerEnabled(capture_->isOn());
}

void TMainForm::FormResize() {
    // Masks are rebuilt on every resize because the shape depends on the size: radius 10 for the
    // window and 2 for the input box.
    setMask(RoundRectRegion(width(), height(), 10, 10));
    Input_CmBox->setMask(RoundRectRegion(Input_CmBox->width(), Input_CmBox->height(), 2, 2));
    suiFrmTitleBar->setGeometry(0, 0, width(), suiFrmTitleBar->height());
    // The bottom strip is pinned to the bottom edge at its fixed height.
    Panel4->setGeometry(0, height() - geometry::kBottomStripHeight, width(), geometry::kBottomStripHeight);
}

void TMainForm::FormDestroy() {
    // destroyed_ makes every call after the first do nothing.
    if (destroyed_)
        return;
    destroyed_ = true;
    // The tray icon goes first, then the capture binding.
    try {
        tray_->removeFromTray();
        capture_->stopBinding();
    } catch (...) {
        // If either step throws, the error is not passed on and the application is asked to quit
        // instead.
        QApplication::quit();
    }
}

void TMainForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only shows and hides the program makes itself run FormShow and FormHide. Spontaneous ones
    // from the window system do not.
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    FormResize();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // Closing the main window ends the program (a tool window does not end it by itself).
    event->accept();
    // The quit is queued, so this close event finishes before the event loop stops.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void TMainForm::mousePressEvent(QMouseEvent *event) {
    // The window's own surface, where no control covers it, moves the window.
    if (event->button() == Qt::LeftButton && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

} // namespace lexora
