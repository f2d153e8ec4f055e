/*
 * An application-wide event filter that decides which control's hint is due, times it with a show
 * timer and a hide timer, and shows the text in one reused TFlatHintWindow instead of the
 * framework's tooltip. Mouse moves and enters go to PointerOver, which finds the control with a
 * hint and starts the show timer. ShowDue lets the show-hint target change or veto the hint, then
 * shows the window and starts the hide timer. Clicks, keys, the wheel and focus changes call
 * CancelHint, and leaving the program or hiding the control calls PointerLeft, which resets every
 * field. Install must run before any of this.
 */
#include "TFlatHintUnit/HintController.h"

#include "TFlatHintUnit/TFlatHint.h"
#include "TFlatHintUnit/TFlatHintWindow.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

namespace lexora {
namespace {

// A function-local QPointer, so it reads null once the controller, a child of the application
// object, is deleted; Install then makes a new one.
QPointer<HintController> &TheController() {
    static QPointer<HintController> controller;
    return controller;
}

// The control whose hint applies at a widget: the widget itself or the nearest enclosing one with a hint,
// up to its window, as the framework's tooltips look for it.
QWidget *HintControlAt(QWidget *widget) {
    // After a window is checked, w becomes null, so the hints of parent windows never apply.
    // Example: a label without a hint inside a group box with one, in a dialog, gives the group
    // box.
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (!w->toolTip().isEmpty())
            return w;
    return nullptr;
}

} // namespace

HintController *HintController::Install() {
    // Without a QApplication there are no widgets to watch, so no controller is made and null is
    // returned.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    QPointer<HintController> &controller = TheController();
    if (!controller) {
        controller = new HintController;
        // Removes a framework tooltip that may already be on screen when the controller takes
        // over.
        QToolTip::hideText();
    }
    return controller;
}

HintController *HintController::Instance() {
    return TheController().data();
}

// Parented to the application object, so it is deleted together with it.
HintController::HintController() : QObject(QCoreApplication::instance()) {
    setObjectName("HintController");
    showTimer_.setSingleShot(true);
    hideTimer_.setSingleShot(true);
    connect(&showTimer_, &QTimer::timeout, this, &HintController::ShowDue);
    connect(&hideTimer_, &QTimer::timeout, this, &HintController::HideDue);
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    connect(app, &QApplication::focusChanged, this, [this] { CancelHint(); });
    // The window goes while the windowing system is still there.
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { window_.reset(); });
    // The filter on the application object sees the events of every object in the program.
    app->installEventFilter(this);
}

HintController::~HintController() {
    if (auto *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void HintController::SetPauses(int shortPause, int pause, int hidePause) {
    shortPause_ = shortPause;
    pause_ = pause;
    hidePause_ = hidePause;
}

void HintController::SetSettings(TFlatHint *settings) {
    settings_ = settings;
    // A window made later gets the settings from Window() instead.
    if (window_)
        window_->SetSettings(settings);
}

TFlatHintWindow *HintController::Window() {
    if (!window_) {
        window_ = std::make_unique<TFlatHintWindow>();
        // settings_ may be null or gone; the window then draws with its defaults.
        window_->SetSettings(settings_.data());
    }
    return window_.get();
}

bool HintController::HintShowing() const {
    return window_ && window_->isVisible();
}

bool HintController::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::ToolTip:
        // Taken here, so the framework's tooltip never shows.
        return true;
    case QEvent::MouseMove: {
        auto *move = static_cast<QMouseEvent *>(event);
        // Only moves with no button held count, so dragging starts no hint.
        if (move->buttons() == Qt::NoButton && watched->isWidgetType())
            PointerOver(static_cast<QWidget *>(watched), move->globalPosition().toPoint());
        break;
    }
    case QEvent::Enter:
        if (watched->isWidgetType()) {
            ++enterCount_;
            // The framework enters every widget from the window down to the one under the pointer (also
            // when a window appears or goes away above them); only that last one counts.
            auto *widget = static_cast<QWidget *>(watched);
            const QPoint pos = static_cast<QEnterEvent *>(event)->globalPosition().toPoint();
            // No child under the pointer means this widget is the deepest one entered.
            if (!widget->childAt(widget->mapFromGlobal(pos)))
                PointerOver(widget, pos);
        }
        break;
    case QEvent::Leave:
        // Leaving a window for a place outside the program: no window is entered in the same step.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() &&
            watched != window_.get()) {
            // When the pointer goes to another of the program's windows, that window's Enter
            // raises enterCount_ before the zero-delay timer runs. An unchanged count means
            // nothing was entered, so the pointer left the program.
            const int stamp = enterCount_;
            QTimer::singleShot(0, this, [this, stamp] {
                if (enterCount_ == stamp)
                    PointerLeft();
            });
        }
        break;
    case QEvent::Hide:
        if (watched == control_)
            PointerLeft();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        // The guard means that a click while no hint is showing or due leaves dismissed_ as it is.
        if (HintShowing() || showTimer_.isActive())
            CancelHint();
        break;
    default:
        break;
    }
    // Every event except ToolTip goes on to its receiver.
    return false;
}

void HintController::PointerOver(QWidget *widget, const QPoint &globalPos) {
    if (window_ && (widget == window_.get() || window_->isAncestorOf(widget)))
        return;
    // Stored even when the control stays the same, so ShowDue places the hint at the latest
    // pointer position.
    pointer_ = globalPos;
    QWidget *control = HintControlAt(widget);
    if (!control) {
        PointerLeft();
        return;
    }
    if (control == control_)
        return; // still the same control: its hint is due, shown, or was dismissed
    // Taken before HideWindow hides the window. With the defaults, moving from a shown hint to a
    // neighbour waits 25 ms instead of 500.
    const bool quick = HintShowing() || active_;
    hideTimer_.stop();
    HideWindow();
    control_ = control;
    dismissed_ = false;
    showTimer_.start(quick ? shortPause_ : pause_);
}

void HintController::PointerLeft() {
    showTimer_.stop();
    hideTimer_.stop();
    HideWindow();
    control_ = nullptr;
    dismissed_ = false;
    active_ = false;
}

void HintController::CancelHint() {
    showTimer_.stop();
    hideTimer_.stop();
    HideWindow();
    dismissed_ = true;
    active_ = false;
}

void HintController::ShowDue() {
    // control_ is a QPointer and reads null if the control was destroyed while its hint was due.
    if (!control_ || dismissed_)
        return;
    QString text = control_->toolTip();
    bool canShow = true;
    HintInfo info;
    info.HintControl = control_;
    info.CursorPos = pointer_;
    info.CursorRect = QRect(control_->mapToGlobal(QPoint(0, 0)), control_->size());
    info.HideTimeout = hidePause_;
    // The handler may change the text, canShow and HideTimeout, which starts out as hidePause_.
    if (showHintTarget_)
        showHintTarget_->DoShowHint(text, canShow, info);
    // An empty text, also one the handler emptied, shows nothing and leaves active_ unchanged.
    if (!canShow || text.isEmpty())
        return;
    Window()->ActivateHint(QRect(pointer_, QSize()), text);
    active_ = true;
    // A HideTimeout of zero or less keeps the hint until a cancel or a leave.
    if (info.HideTimeout > 0)
        hideTimer_.start(info.HideTimeout);
}

void HintController::HideDue() {
    HideWindow();
    // dismissed_ keeps the same control from showing again until the pointer reaches another
    // control.
    dismissed_ = true;
    active_ = false;
}

void HintController::HideWindow() {
    if (window_ && window_->isVisible())
        window_->hide();
}

} // namespace lexora
