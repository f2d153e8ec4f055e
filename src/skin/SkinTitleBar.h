#pragma once
// The skinned title bar: three picture sections (57 / stretched / 175), a close button and two custom
// buttons (1 hide, 2 help) laid out from the right, each with normal, pointer-over and pressed pictures.
// A left press where no button is moves the window; it shows no caption text.

#include "geometry/TitleBarLayout.h"

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <array>

namespace lexora::skin {

class SkinTitleBar final : public QWidget {
    Q_OBJECT
    // The close button's pictures come from the theme: the stem of "<stem>-normal", "-hover", "-pressed".
    Q_PROPERTY(QString closeButtonPictures READ closeButtonPictures WRITE setCloseButtonPictures)
  public:
    static constexpr int kButtonCount = 3;

    explicit SkinTitleBar(QWidget *parent = nullptr);

    // The button's rectangle in the bar's coordinates (index 0 close, 1 hide, 2 help); empty for others.
    QRect buttonRect(int index) const;
    int hoveredButton() const { return hovered_; } // -1 when none
    // The button the left button went down on, while it is held; -1 when none. It shows its pressed
    // picture only while the pointer is over it.
    int pressedButton() const { return pressed_; }

    QString closeButtonPictures() const { return closeStem_; }
    void setCloseButtonPictures(const QString &stem);

    QSize sizeHint() const override;

  signals:
    // A released click on custom button 1 or 2.
    void customButtonClicked(int index);

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

  private:
    enum State { Normal, Hover, Pressed, StateCount };
    int ButtonAt(const QPoint &p) const;
    void LoadButton(int index, const QString &stem);
    void SetHovered(int index);

    QPixmap left_, middle_, right_;
    std::array<std::array<QPixmap, StateCount>, kButtonCount> buttons_;
    std::array<geometry::Size, kButtonCount> buttonSizes_{};
    QString closeStem_;
    int hovered_ = -1;
    int pressed_ = -1;
    // Where the pointer grabbed the window, when the window system cannot move it for us.
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace lexora::skin
