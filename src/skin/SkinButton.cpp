#include "skin/SkinButton.h"

#include "skin/Pictures.h"

namespace lexora::skin {

namespace {
constexpr int kImageButtonSize = 24;
constexpr int kImageButtonPicture = 16;
} // namespace

SkinButton::SkinButton(const QString &text, QWidget *parent) : QPushButton(text, parent) {
    setFlat(true);
    // A click leaves the focus where it was (in the input box); the keyboard can still reach the button.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

SkinImageButton::SkinImageButton(const QString &pictureName, QWidget *parent) : QToolButton(parent) {
    setIcon(PictureIcon(pictureName, QSize(kImageButtonPicture, kImageButtonPicture)));
    setIconSize(QSize(kImageButtonPicture, kImageButtonPicture));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    resize(kImageButtonSize, kImageButtonSize);
}

} // namespace lexora::skin
