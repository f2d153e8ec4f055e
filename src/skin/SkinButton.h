#pragma once
// A skinned push button (look from the theme), and a skinned picture button.

#include <QPushButton>
#include <QToolButton>

namespace lexora::skin {

class SkinButton final : public QPushButton {
    Q_OBJECT
  public:
    explicit SkinButton(const QString &text, QWidget *parent = nullptr);
};

class SkinImageButton final : public QToolButton {
    Q_OBJECT
  public:
    explicit SkinImageButton(const QString &pictureName, QWidget *parent = nullptr);
};

} // namespace lexora::skin
