/*
 * Builds a fixed-height row of four icon buttons that share the row's width and report clicks by
 * index through buttonClicked. Which buttons are enabled is set only from outside, through
 * updateState.
 */
#include "skin/SkinNavigator.h"

#include "skin/Pictures.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace lexora::skin {

namespace {
constexpr int kHeight = 25;
constexpr const char *kPictures[] = {"nav-first", "nav-prior", "nav-next", "nav-last"};
constexpr const char *kNames[] = {"First", "Prior", "Next", "Last"};
} // namespace

SkinNavigator::SkinNavigator(QWidget *parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Index i picks the same entry of kNames and kPictures, and the lambda captures i, so
    // buttonClicked carries 0 to 3 in that order.
    for (int i = 0; i < 4; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kNames[i]));
        b->setIcon(PictureIcon(QString::fromLatin1(kPictures[i]), QSize(16, 16)));
        b->setIconSize(QSize(16, 16));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A minimum width of 1 lets the expanding buttons narrow below their icon size when the
        // row is small.
        b->setMinimumWidth(1);
        b->setAttribute(Qt::WA_Hover);
        connect(b, &QToolButton::clicked, this, [this, i] { emit buttonClicked(i); });
        row->addWidget(b);
        buttons_[i] = b;
    }
    // Not active, so all four start disabled.
    updateState(false, true, true);
}

QAbstractButton *SkinNavigator::button(int index) const {
    // An index outside 0 to 3 gives nullptr instead of reading past buttons_.
    return index >= 0 && index < 4 ? buttons_[index] : nullptr;
}

void SkinNavigator::updateState(bool active, bool atBeginning, bool atEnd) {
    buttons_[0]->setEnabled(active && !atBeginning);
    buttons_[1]->setEnabled(active && !atBeginning);
    buttons_[2]->setEnabled(active && !atEnd);
    buttons_[3]->setEnabled(active && !atEnd);
}

} // namespace lexora::skin
