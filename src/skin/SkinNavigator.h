#pragma once
// The record navigator: first, prior, next and last buttons (indices 0 to 3). It only asks for moves;
// its owner moves the cursor and then tells it the cursor's state.

#include <QWidget>

class QAbstractButton;

namespace lexora::skin {

class SkinNavigator final : public QWidget {
    Q_OBJECT
  public:
    explicit SkinNavigator(QWidget *parent = nullptr);
    QAbstractButton *button(int index) const;
    // First and prior are enabled unless at the beginning, next and last unless at the end; all four
    // are disabled while the cursor is not active.
    void updateState(bool active, bool atBeginning, bool atEnd);

  signals:
    void buttonClicked(int index);

  private:
    QAbstractButton *buttons_[4] = {};
};

} // namespace lexora::skin
