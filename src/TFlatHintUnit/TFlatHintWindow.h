#pragma once
// The flat hint window: a frame, a text area and a coloured strip on the pointer's side with a small
// arrow pointing at the pointer. It opens away from the pointer, towards the middle of the screen.

#include "TFlatHintUnit/TFlatHint.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace lexora {

class TFlatHintWindow final : public QWidget {
    Q_OBJECT
  public:
    // Widths added to the measured text: frame, strip and insets (22), frame and insets (6).
    static constexpr int kExtraWidth = 22;
    static constexpr int kExtraHeight = 6;

    explicit TFlatHintWindow(QWidget *parent = nullptr);
    TFlatHintWindow(const TFlatHintWindow &) = delete;
    TFlatHintWindow &operator=(const TFlatHintWindow &) = delete;

    // Sizes the window for the text, places it beside the pointer and shows it without taking the focus.
    // Only the left and top of the given rectangle are used (as the measuring origin).
    void ActivateHint(const QRect &rect, const QString &hint);
    // The settings to draw the next hints with; none (or gone): the defaults.
    void SetSettings(const TFlatHint *settings) { settings_ = settings; }

    int Quadrant() const { return quadrant_; }
    QPoint Anchor() const { return anchor_; }
    QString HintText() const { return windowTitle(); }

    // Where the pointer is: QCursor::pos() unless replaced (tests place the pointer this way).
    // Returns the previous source.
    using CursorSource = std::function<QPoint()>;
    static CursorSource SetCursorSource(CursorSource source);

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    void Paint(QPainter &canvas);

    // Copied from the settings at activation; the defaults when there are none.
    struct Look {
        QColor background, border, arrowBackground, arrow, text;
        int maxHintWidth;
        QFont font;
    };
    static Look LookOf(const TFlatHint *settings);

    QPointer<const TFlatHint> settings_;
    Look look_;
    int quadrant_ = 1;
    QPoint anchor_;
};

} // namespace lexora
