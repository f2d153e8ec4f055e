#include "capture/CaptureController.h"

#include "FlyingForm/TFForm.h"
#include "GetWord/GetWord.h"
#include "geometry/FloatingGeometry.h"
#include "lookup/CaptureMatch.h"
#include "lookup/LookUp.h"
#include "lookup/PopupLines.h"
#include "store/DictQuery.h"

#include <QCursor>
#include <QTimer>
#include <QWidget>

namespace lexora::capture {

CaptureController::CaptureController(Window window, store::DictConnection &connection,
                                     const store::DictQuery &query)
    : QObject(window.widget), window_(std::move(window)), connection_(connection), query_(query) {
    setObjectName("capture");
    Delay_Timer = new QTimer(this);
    Delay_Timer->setObjectName("Delay_Timer");
    Delay_Timer->setInterval(500);
}

bool CaptureController::startBinding() {
    // The binding posts the end of each capture here.
    return getword::InitGetWord(window_.widget->winId(), this) != 0;
}

void CaptureController::stopBinding() {
    getword::DoneGetWord();
}

bool CaptureController::event(QEvent *event) {
    if (event->type() == getword::GetWordEventType()) {
        emit captureEnded();
        return true;
    }
    return QObject::event(event);
}

void CaptureController::setOn(bool on) {
    bMouseTra = on;
    setTimerEnabled(bMouseTra);
    if (!bMouseTra && FForm) {
        FForm->hide();
        if (FForm->bPinned)
            FForm->bAlawayShowClick(window_.widget);
    }
}

void CaptureController::setTimerEnabled(bool enabled) {
    if (enabled && !Delay_Timer->isActive())
        Delay_Timer->start();
    else if (!enabled)
        Delay_Timer->stop();
}

void CaptureController::setFloatingForm(TFForm *floating) {
    if (FForm)
        disconnect(FForm, nullptr, this, nullptr);
    FForm = floating;
    if (!FForm)
        return;
    // Over one of the program's own windows the timer pauses; elsewhere it runs while capture is on.
    connect(FForm, &TFForm::pointerMoved, this, [this](QPoint p) {
        const QWidget *w = window_.widget;
        if (w->isVisible())
            setTimerEnabled(geometry::WithinWindow({p.x(), p.y()}, w->x(), w->y(), w->width(), w->height())
                                ? false
                                : bMouseTra);
    });
    connect(FForm, &TFForm::pointerOverWindow, this,
            [this](bool over) { setTimerEnabled(over ? false : bMouseTra); });
    connect(FForm, &TFForm::pointerRested, this, &CaptureController::pointerRested);
    connect(FForm, &TFForm::hidden, this, [this] { setTimerEnabled(bMouseTra); });
    connect(FForm, &QObject::destroyed, this, [this] { FForm = nullptr; });
}

void CaptureController::captureAtPointer() {
    // The timer keeps running: a pointer at rest is captured again every tick.
    getword::StartGetWord(QCursor::pos());
}

void CaptureController::pointerRested() {
    // The timer runs only while capture is on and the pointer is not over our own windows. The tick
    // then counts its 500 ms from here.
    if (!Delay_Timer->isActive())
        return;
    Delay_Timer->start();
    captureAtPointer();
}

void CaptureController::forgetLastWord() {
    LastGetWord.clear();
    LastGetWordForm.clear();
}

void CaptureController::takeCapturedWord() {
    // 1-2. Fetch the text again; nothing delivered, nothing done.
    const std::string captured = getword::FetchGetWordText();
    if (captured.empty())
        return;
    // 3. The word is what comes before the first space.
    const std::string word = lookup::CapturedWord(captured);
    // 4. A new word is searched as if it had been typed; so is the same word again when the window shows
    // another record by now (a search typed meanwhile), so that the lines below belong to the heading.
    if (word != LastGetWord || (!word.empty() && lookup::CurrentAbbreviation(query_) != capturedSlc_)) {
        LastGetWord = word;
        // A plural or possessive without a record of its own is looked up in the form that has one; the
        // heading keeps the word as captured. A store error here is left to the search to report.
        LastGetWordForm = word;
        try {
            LastGetWordForm = lookup::CaptureSearchForm(connection_, word);
        } catch (...) {
        }
        window_.search(LastGetWordForm);
        capturedSlc_ = lookup::CurrentAbbreviation(query_);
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
            const bool found = query_.Active() && query_.RecordCount() > 0;
            const std::string current = found ? query_.FieldAsString("slc") : std::string();
            for (const auto &line :
                 lookup::CapturePopupLines(word, LastGetWordForm, found, current, window_.explanationTexts()))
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

} // namespace lexora::capture
