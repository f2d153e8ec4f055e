// Screen-word capture in the main window: its handlers, bound to the capture controller that owns the
// switch, the timer and the floating window's lines, and to the switch controls.

#include "MainUnit/TMainForm.h"

#include "MainUnit/TrayIcon.h"
#include "capture/CaptureController.h"
#include "skin/SkinButton.h"
#include "text/QtText.h"

#include <QComboBox>
#include <QTimer>

namespace lexora {

void TMainForm::ConnectCapture() {
    capture::CaptureController::Window window;
    window.widget = this;
    window.search = [this](const std::string &form) {
        Input_CmBox->setEditText(text::QStringFromGbk(form));
        RunHandler([this] { queryBtnClick(capture_->timer()); });
    };
    window.explanationTexts = [this] { return ExplanationTexts(); };
    capture_ = new capture::CaptureController(std::move(window), Acon, ADOQuery_Explains);
    connect(capture_->timer(), &QTimer::timeout, this, [this] { Delay_TimerTimer(); });
    connect(capture_, &capture::CaptureController::captureEnded, this, [this] { GetWordFromBuffer(); });
    connect(IsMouseTraBtn, &QPushButton::clicked, this, [this] { IsMouseTraBtnClick(IsMouseTraBtn); });
}

void TMainForm::setFloatingForm(TFForm *floating) {
    capture_->setFloatingForm(floating);
}

void TMainForm::StartCaptureBinding() {
    if (capture_->startBinding())
        return; // capture starts switched off
    ShowMessage(MessageKind::Warning, "警告", "您将无法使用鼠标取词功能!");
    capture_->setOn(false);
    IsMouseTraBtn->setEnabled(false);
    tray_->disableCaptureItem();
}

void TMainForm::Delay_TimerTimer() {
    capture_->captureAtPointer();
}

void TMainForm::GetWordFromBuffer() {
    // While an error box is open, captures do not search (and so do not pile up boxes).
    if (errorBoxOpen_)
        return;
    capture_->takeCapturedWord();
}

void TMainForm::mouseTraMnuClick(QObject *) {
    const bool on = !capture_->isOn();
    IsMouseTraBtn->setText(on ? "√ 鼠标取词" : "   鼠标取词");
    // The timer follows the switch; switching off hides the floating window and unpins it.
    capture_->setOn(on);
    if (isVisible())
        raise();
    UpdateTrayPicture();
    tray_->checkCaptureItem(on);
}

void TMainForm::IsMouseTraBtnClick(QObject *) {
    mouseTraMnuClick(IsMouseTraBtn);
    if (Input_CmBox->isVisible())
        Input_CmBox->setFocus();
}

} // namespace lexora
