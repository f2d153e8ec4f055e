#pragma once
// The owner-drawn flat pop-up menu: 21-pixel items, 5-pixel separators, a 26-pixel picture bar in the
// given colour, white background, selected items filled (198,211,239) with a (49,105,198) border, black
// Tahoma 8 point text, a (127,157,185) border round the menu.

#include <QColor>
#include <QMenu>

namespace lexora::skin {

class FlatMenu final : public QMenu {
    Q_OBJECT
  public:
    static constexpr int kItemHeight = 21;
    static constexpr int kSeparatorHeight = 5;
    static constexpr int kPictureBarWidth = 26;
    static constexpr int kFrameWidth = 1;

    static inline const QColor kBackground{255, 255, 255};
    static inline const QColor kText{0, 0, 0};
    static inline const QColor kDisabledText{141, 141, 141};
    static inline const QColor kSeparator{132, 130, 132};
    static inline const QColor kSelectionFill{198, 211, 239};
    static inline const QColor kSelectionBorder{49, 105, 198};
    static inline const QColor kFrame{127, 157, 185};

    explicit FlatMenu(const QColor &barColour, QWidget *parent = nullptr);
    QColor barColour() const { return bar_; }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void PaintItem(QPainter &p, QAction *action, const QRect &item, const QRect &bar) const;

    QColor bar_;
};

} // namespace lexora::skin
