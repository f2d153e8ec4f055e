// Screen-word capture in the main window: the capture switch and timer, and turning a finished
// capture into a lookup whose senses the floating window shows.

#include "MainUnit/TMainForm.h"

#include "FlyingForm/TFForm.h"
#include "GetWord/GetWord.h"
#include "geometry/FloatingGeometry.h"
#include "lookup/CaptureMatch.h"
#include "lookup/PopupLines.h"
#include "skin/SkinButton.h"
#include "text/QtText.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QTimer>

namespace lexora {

void TMainForm::ConnectCapture() {
    connect(Delay_Timer, &QTimer::timeout, this, [this] { Delay_TimerTimer(); });
    connect(mouseTraMnu, &QAction::triggered, this, [this] { mouseTraMnuClick(mouseTraMnu); });
    connect(IsMouseTraBtn, &QPushButton::clicked, this, [this] { IsMouseTraBtnClick(IsMouseTraBtn); });
}

void TMainForm::setFloatingForm(TFForm *floating) {
    if (FForm)
        disconnect(FForm, nullptr, this, nullptr);
    FForm = floating;
    if (!FForm)
        return;
    // Over one of the program's own windows the timer pauses; elsewhere it runs while capture is on.
    connect(FForm, &TFForm::pointerMoved, this, [this](QPoint p) {
        if (isVisible())
            SetCaptureTimerEnabled(
                geometry::WithinWindow({p.x(), p.y()}, x(), y(), width(), height()) ? false : bMouseTra);
    });
    connect(FForm, &TFForm::pointerOverWindow, this,
            [this](bool over) { SetCaptureTimerEnabled(over ? false : bMouseTra); });
    connect(FForm, &TFForm::pointerRested, this, &TMainForm::PointerRested);
    connect(FForm, &TFForm::hidden, this, [this] { SetCaptureTimerEnabled(bMouseTra); });
    connect(FForm, &QObject::destroyed, this, [this] { FForm = nullptr; });
}

void TMainForm::StartCaptureBinding() {
    if (getword::InitGetWord(winId(), this) != 0)
        return; // capture starts switched off
    ShowMessage(MessageKind::Warning, "警告", "您将无法使用鼠标取词功能!");
    bMouseTra = false;
    IsMouseTraBtn->setEnabled(false);
    mouseTraMnu->setChecked(false);
    mouseTraMnu->setEnabled(false);
}

bool TMainForm::event(QEvent *event) {
    if (event->type() == getword::GetWordEventType()) {
        GetWordFromBuffer();
        return true;
    }
    return QWidget::event(event);
}

void TMainForm::Delay_TimerTimer() {
    // The timer keeps running: a pointer at rest is captured again every tick.
    getword::StartGetWord(QCursor::pos());
}

void TMainForm::PointerRested() {
    // Capture at once where the next tick would have: the timer runs only while capture is on and the
    // pointer is not over our own windows. The tick then counts its 500 ms from here.
    if (!Delay_Timer->isActive())
        return;
    Delay_Timer->start();
    Delay_TimerTimer();
}

void TMainForm::GetWordFromBuffer() {
    // While an error box is open, captures do not search (and so do not pile up boxes).
    if (errorBoxOpen_)
        return;
    // 1-2. Fetch the text again; nothing delivered, nothing done.
    const std::string captured = getword::FetchGetWordText();
    if (captured.empty())
        return;
    // 3. The word is what comes before the first space.
    const std::string word = lookup::CapturedWord(captured);
    // 4. A new word is searched as if it had been typed; so is the same word again when the window shows
    // another record by now (a search typed meanwhile), so that the lines below belong to the heading.
    if (word != LastGetWord || (!word.empty() && ShownAbbreviation() != capturedSlc_)) {
        LastGetWord = word;
        // A plural or possessive without a record of its own is looked up in the form that has one; the
        // heading keeps the word as captured. A store error here is left to the search to report.
        LastGetWordForm = word;
        try {
            LastGetWordForm = lookup::CaptureSearchForm(Acon, word);
        } catch (...) {
        }
        Input_CmBox->setEditText(text::QStringFromGbk(LastGetWordForm));
        RunHandler([this] { queryBtnClick(Delay_Timer); });
        capturedSlc_ = ShownAbbreviation();
        if (word.empty())
            return;
    }
    if (!FForm)
        return;
    // 5. The floating window's lines; an error while composing ends the composing silently.
    if (bMouseTra) {
        FForm->ClearLines();
        try {
            // Only the record that is the word itself explains it, not one that merely contains it.
            const bool found = ADOQuery_Explains.Active() && ADOQuery_Explains.RecordCount() > 0;
            const std::string current = found ? ADOQuery_Explains.FieldAsString("slc") : std::string();
            for (const auto &line :
                 lookup::CapturePopupLines(word, LastGetWordForm, found, current, ExplanationTexts()))
                FForm->AddStrToListBox(line);
        } catch (...) {
        }
    }
    // 6. Fit, show and raise, errors ignored.
    try {
        FForm->AdjustListBox();
        FForm->show();
        FForm->raise();
    } catch (...) {
    }
}

void TMainForm::mouseTraMnuClick(QObject *) {
    bMouseTra = !bMouseTra;
    IsMouseTraBtn->setText(bMouseTra ? "√ 鼠标取词" : "   鼠标取词");
    SetCaptureTimerEnabled(bMouseTra);
    if (!bMouseTra && FForm) {
        FForm->hide();
        if (FForm->bPinned)
            FForm->bAlawayShowClick(this);
    }
    if (isVisible())
        raise();
    UpdateTrayPicture();
    mouseTraMnu->setChecked(bMouseTra);
}

void TMainForm::IsMouseTraBtnClick(QObject *) {
    mouseTraMnuClick(IsMouseTraBtn);
    if (Input_CmBox->isVisible())
        Input_CmBox->setFocus();
}

} // namespace lexora
