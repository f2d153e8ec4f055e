/*
 * Holds the colours, maximum width, font and font colour that the flat hint window copies when a
 * hint shows, and registers itself with the HintController. Every constructed object becomes the
 * controller's show-hint target and resets the pauses to their defaults. Only CreateMainFlatHint
 * also hands the object over as the drawing settings, which ForMainForm reads back.
 */
#include "TFlatHintUnit/TFlatHint.h"

#include "TFlatHintUnit/HintController.h"

#include <QApplication>
#include <QWidget>

namespace lexora {

const QColor TFlatHint::kDefaultBackground = QColor(255, 255, 255);
const QColor TFlatHint::kDefaultBorder = QColor(0, 0, 0);
const QColor TFlatHint::kDefaultArrowBackground = QColor(255, 210, 83);
const QColor TFlatHint::kDefaultArrow = QColor(0, 0, 0);

TFlatHint::TFlatHint(QObject *owner) : QObject(owner) {
    // The flat window becomes the application's hint window, this component receives the application's
    // show-hint event (in place of an earlier one), and the pauses are set. Destroying the component
    // takes none of this back.
    if (auto *controller = HintController::Install()) {
        controller->SetShowHintTarget(this);
        controller->SetPauses(HintController::kShortPause, HintController::kPause,
                              HintController::kHidePause);
    }
    colors_[kBackground] = kDefaultBackground;
    colors_[kBorder] = kDefaultBorder;
    colors_[kArrowBackground] = kDefaultArrowBackground;
    colors_[kArrow] = kDefaultArrow;
    maxHintWidth_ = kDefaultMaxHintWidth;
    font_ = QFont();
}

TFlatHint::~TFlatHint() = default;

void TFlatHint::SetColor(int index, const QColor &value) {
    // Indices outside 0 to 3 are ignored, and Color returns an invalid QColor for them.
    if (index >= 0 && index < 4)
        colors_[index] = value;
}

QColor TFlatHint::Color(int index) const {
    return index >= 0 && index < 4 ? colors_[index] : QColor();
}

void TFlatHint::SetFont(const QFont &font) {
    font_ = font;
}

void TFlatHint::DoShowHint(QString &hintStr, bool &canShow, HintInfo &hintInfo) {
    // With no handler set, the text, canShow and the information stay as they came, so the hint
    // shows unchanged.
    if (OnShowHint)
        OnShowHint(hintStr, canShow, hintInfo);
}

TFlatHint *TFlatHint::ForMainForm() {
    const HintController *controller = HintController::Instance();
    // Null without a controller, when no settings were handed over, or when they were destroyed,
    // since the controller keeps them in a QPointer.
    return controller ? controller->Settings() : nullptr;
}

TFlatHint *CreateMainFlatHint(QWidget *mainForm) {
    // mainForm becomes the QObject parent and deletes the settings with itself.
    auto *hint = new TFlatHint(mainForm);
    hint->setObjectName("FlatHint1");
    hint->SetColor(TFlatHint::kBackground, QColor(255, 251, 240));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(12);
    hint->SetFont(font);
    hint->SetFontColor(Qt::black);
    // Install returns the controller the constructor already registered with.
    if (auto *controller = HintController::Install())
        controller->SetSettings(hint);
    return hint;
}

} // namespace lexora
