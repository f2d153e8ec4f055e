#pragma once
// The application's hint handling: which control's hint is due, the pauses, and hiding on a click, a
// key, the wheel, a change of focus or the pointer leaving. Every hint is shown in the flat hint window;
// the framework's own tooltips are taken away before they can show.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <memory>

class QWidget;

namespace lexora {

class TFlatHint;
class TFlatHintWindow;

class HintController final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kPause = 500;      // before the first hint
    static constexpr int kShortPause = 25;  // to a neighbouring control while a hint was just shown
    static constexpr int kHidePause = 5000; // until a hint hides by itself

    // The one controller of the application, made on first use (null without a QApplication).
    static HintController *Install();
    static HintController *Instance();

    ~HintController() override;

    void SetShowHintTarget(TFlatHint *target) { showHintTarget_ = target; }
    // The settings the hint window draws with (none: the defaults); they may go away at any time.
    void SetSettings(TFlatHint *settings);
    TFlatHint *Settings() const { return settings_.data(); }
    void SetPauses(int shortPause, int pause, int hidePause);
    int HintShortPause() const { return shortPause_; }
    int HintPause() const { return pause_; }
    int HintHidePause() const { return hidePause_; }

    // The hint window, made on first use and reused for every hint.
    TFlatHintWindow *Window();
    bool HintShowing() const;

    // Hides the hint; the control under the pointer shows no hint again until the pointer moves to another.
    void CancelHint();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    HintController();

    void PointerOver(QWidget *widget, const QPoint &globalPos);
    void PointerLeft();
    void ShowDue();
    void HideDue();
    void HideWindow();

    QPointer<TFlatHint> showHintTarget_;
    QPointer<TFlatHint> settings_;
    std::unique_ptr<TFlatHintWindow> window_;
    QPointer<QWidget> control_; // the control whose hint is due or shown
    bool dismissed_ = false;    // its hint was hidden by a click, a key or its pause
    bool active_ = false;       // a hint is shown or was shown just now
    QPoint pointer_;
    int enterCount_ = 0;
    int shortPause_ = kShortPause, pause_ = kPause, hidePause_ = kHidePause;
    QTimer showTimer_, hideTimer_;
};

} // namespace lexora
