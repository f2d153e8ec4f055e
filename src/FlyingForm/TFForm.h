#pragma once
// The floating explanation window: a small borderless pop-up beside the pointer that lists a captured
// word's senses, hides when the pointer moves away, and can be pinned and dragged. It knows nothing of
// the window that feeds it: it reports the pointer's moves, whether the pointer is over it, its pin and
// its hiding by signals.

#include <QPoint>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QFrame;
class QListWidget;
class QToolButton;

namespace lexora {

class TFForm final : public QWidget {
    Q_OBJECT
  public:
    explicit TFForm(QWidget *parent = nullptr);
    ~TFForm() override;

    void FormCreate();
    // Appends a GBK text as one line, or as several broken between words when it is longer than 50 bytes.
    void AddStrToListBox(const std::string &gbk);
    void ClearLines();
    void AdjustListBox();
    void bAlawayShowClick(QObject *Sender);
    void FormFrame_GBMouseDown(QObject *Sender);
    void FormFrame_GBMouseUp(QObject *Sender);
    void DealMouseMove(int x, int y);
    void DealMouseHwnd(long wParam, long lParam);
    void DealMouseLBUp(long wParam, long lParam);
    void FormShow();
    void FormHide();
    bool FormCloseQuery();

    // The lines as UTF-8, for tests and the accessibility bus.
    QStringList Lines() const;

    QFrame *FormFrame_GB = nullptr;
    QListWidget *Explains_ListBox = nullptr;
    QToolButton *FloatSBtn = nullptr;
    QToolButton *UnFloatSBtn = nullptr;

    bool bPinned = false;
    bool bDragging = false;
    QPoint DragPoint;

    // Where the pointer is, the taskbar's rectangle and the work area; tests replace them.
    std::function<QPoint()> CursorPos;
    std::function<QRect()> TaskbarRect;
    std::function<QRect()> WorkArea;

  signals:
    // The mouse hook reported the pointer at a screen point (sent after the window's own handling).
    void pointerMoved(QPoint globalPos);
    // The mouse hook reported that the pointer has come to rest after a movement.
    void pointerRested();
    // Sent after pointerMoved while this window shows: whether the pointer is over it.
    void pointerOverWindow(bool over);
    void pinChanged(bool pinned);
    // The window was hidden by the program (not by the window system).
    void hidden();

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void KeepOnTop();
    std::function<void()> unwatch_;
    bool hookInstalled_ = false;
    std::optional<QPoint> anchor_; // the pointer the window was placed beside, until it is dragged
};

} // namespace lexora
