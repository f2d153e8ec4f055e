#pragma once
// Screen-word capture as the main window runs it: the capture switch, the capture timer that paces the
// captures, the capture binding's life, and turning a finished capture into a search whose senses the
// floating window shows. The main window binds its handlers to it and gives it what it needs of the
// window: the search as typed and the rows the search shows.

#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QTimer;
class QWidget;

namespace lexora {
class TFForm;

namespace store {
class DictConnection;
class DictQuery;
} // namespace store

namespace capture {

class CaptureController final : public QObject {
    Q_OBJECT
  public:
    // What capture needs of the main window.
    struct Window {
        // The window itself: the binding starts for it, and the pointer over it pauses the timer.
        QWidget *widget = nullptr;
        // Writes the form of a captured word (GBK) into the input box and runs the search as if typed,
        // with the capture timer as originator; an error is the window's to report.
        std::function<void(const std::string &form)> search;
        // The rows of the explanation list, GBK texts by position.
        std::function<std::vector<std::string>()> explanationTexts;
    };

    // connection and query: the window's dictionary and its result query, which the search fills.
    CaptureController(Window window, store::DictConnection &connection, const store::DictQuery &query);

    // Starts the capture binding for the window; false when capture cannot be had (the binding has said
    // why). Stopping it again is safe at any time.
    bool startBinding();
    void stopBinding();

    // The capture switch (bMouseTra). Setting it sets the timer running or not; switching off also hides
    // the floating window and unpins it.
    bool isOn() const { return bMouseTra; }
    void setOn(bool on);
    // Sets whether the timer runs (an enabled timer is not restarted).
    void setTimerEnabled(bool enabled);
    // The timer, Delay_Timer: its ticks are the main window's to bind.
    QTimer *timer() const { return Delay_Timer; }

    // The floating window, created after the main window (null: none); its reports steer the timer.
    void setFloatingForm(TFForm *floating);
    TFForm *floatingForm() const { return FForm; }

    // One capture at the pointer (a tick of the timer).
    void captureAtPointer();
    // The pointer has come to rest: capture at once where the next tick would have.
    void pointerRested();
    // A capture has ended: the word captured is searched when it is new, and the floating window shows
    // its senses.
    void takeCapturedWord();
    // No word captured yet.
    void forgetLastWord();

  signals:
    // The binding says a capture has ended (WM_GETWORD).
    void captureEnded();

  protected:
    bool event(QEvent *event) override;

  private:
    Window window_;
    store::DictConnection &connection_;
    const store::DictQuery &query_;
    QTimer *Delay_Timer = nullptr;
    TFForm *FForm = nullptr;
    bool bMouseTra = false;
    std::string LastGetWord;     // GBK
    std::string LastGetWordForm; // GBK: the form of LastGetWord looked up (CPU for CPUs)
    std::string capturedSlc_;    // GBK: the record the last captured word's search showed
};

} // namespace capture
} // namespace lexora
