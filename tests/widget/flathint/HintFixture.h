#pragma once
// A main form carrying the hint settings, handed to the hint handling, and the pointer placed where a
// test says.

#include "TFlatHintUnit/HintController.h"
#include "TFlatHintUnit/TFlatHint.h"
#include "TFlatHintUnit/TFlatHintWindow.h"

#include <QWidget>

#include <memory>

namespace lexora::test {

class HintFixture {
  public:
    HintFixture() {
        mainForm = std::make_unique<QWidget>();
        mainForm->setObjectName("MainForm");
        mainForm->setGeometry(100, 100, 400, 200);
        settings = new TFlatHint(mainForm.get());
        QFont font("DejaVu Sans");
        font.setPixelSize(12);
        settings->SetFont(font);
        HintController::Install()->SetSettings(settings);
        previousSource_ = TFlatHintWindow::SetCursorSource([this] { return pointer; });
    }
    ~HintFixture() {
        TFlatHintWindow::SetCursorSource(previousSource_);
        if (auto *controller = HintController::Instance())
            controller->Window()->hide();
    }
    HintFixture(const HintFixture &) = delete;
    HintFixture &operator=(const HintFixture &) = delete;

    TFlatHintWindow *Window() { return HintController::Instance()->Window(); }

    // Shows the hint for the text with the pointer at the point.
    TFlatHintWindow *Activate(const QString &text, QPoint at) {
        pointer = at;
        Window()->ActivateHint(QRect(at, QSize()), text);
        return Window();
    }

    std::unique_ptr<QWidget> mainForm;
    TFlatHint *settings = nullptr;
    QPoint pointer{100, 100};

  private:
    TFlatHintWindow::CursorSource previousSource_;
};

} // namespace lexora::test
