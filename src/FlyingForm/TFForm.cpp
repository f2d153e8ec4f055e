/*
 * A frameless, always-on-top tool window that lists text lines beside the pointer, fed by the
 * mouse hook. FormCreate needs the native window, so it must run after construction: it watches
 * the hook's client messages and installs the hook, which the destructor or a close undoes. Each
 * reported move goes to DealMouseMove, which either drags the window by the pointer's step or
 * hides it when the pointer leaves, then reports through signals. Showing by the program places
 * the window beside the pointer and keeps that point as the anchor, which AdjustListBox reuses
 * when the lines change the size. The CursorPos, TaskbarRect and WorkArea members supply all
 * screen geometry.
 */
#include "FlyingForm/TFForm.h"

#include "geometry/FloatingGeometry.h"
#include "lookup/PopupLines.h"
#include "messages/Messages.h"
#include "platform/x11/X11Atom.h"
#include "platform/x11/X11ClientMessages.h"
#include "skin/Pictures.h"
#include "text/QtText.h"

#include "MHook_GetPos.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

namespace lexora {
namespace {

// Same colour as the rgb(255,255,224) in the frame's and the list's style sheets, so the rows the
// delegate paints blend into both.
const QColor kBackground(255, 255, 224);

// Line 0 red, the others teal, on the list's background; selection and focus are not drawn.
class LineDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The whole row rectangle is filled first, so no selection or hover highlight from the style
    // ever shows through.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        p->fillRect(option.rect, kBackground);
        p->setPen(index.row() == 0 ? QColor(255, 0, 0) : QColor(0, 128, 128));
        p->setFont(option.font);
        // Insets the text one pixel from the row's top-left corner.
        QRect r = option.rect.adjusted(1, 1, 0, 0);
        p->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, index.data().toString());
    }
    // Every row has the same fixed height whatever its text; the width part of the hint is not
    // used.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        return {0, geometry::kFloatingLineHeight};
    }
};

} // namespace

// The switch in FormCreate compares d[0] with WM_HOOK_MOUSEMOVE while the hook library sends
// MHOOK_MOUSEMOVE; the build fails if the two ever differ.
static_assert(WM_HOOK_MOUSEMOVE == MHOOK_MOUSEMOVE,
              "the hook reports moves with the program's message number");

// Bypassing the window manager keeps it undecorated and unmanaged; WA_ShowWithoutActivating lets
// it appear without taking the keyboard focus from the window being read.
TFForm::TFForm(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint) {
    setObjectName("FForm");
    setWindowTitle("FForm");
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(460, 100);
    CursorPos = [] { return QCursor::pos(); };
    TaskbarRect = [] {
        // The desktop's lower panel: what the work area leaves free at the bottom of the screen.
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return QRect();
        QRect full = screen->geometry(), work = screen->availableGeometry();
        // With a 1080-pixel screen whose work area ends at row 1039, height is 1079 - 1039 = 40,
        // giving a panel at y 1040, 40 pixels high. With no panel, the zero-height rectangle lies
        // just below the screen, so its top is past every pointer.
        int height = full.bottom() - work.bottom();
        return height > 0 ? QRect(full.left(), work.bottom() + 1, full.width(), height)
                          : QRect(0, full.bottom() + 1, full.width(), 0);
    };
    // Calls CursorPos when it runs, so a replaced CursorPos also decides which screen is used.
    WorkArea = [this] {
        // The screen under the pointer without the desktop's panels.
        QScreen *screen = QGuiApplication::screenAt(CursorPos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    };

    FormFrame_GB = new QFrame(this);
    FormFrame_GB->setObjectName("FormFrame_GB");
    FormFrame_GB->setStyleSheet(
        "#FormFrame_GB { background-color: rgb(255,255,224); border: 1px solid rgb(105,105,105); }");
    // The frame's presses and releases reach eventFilter, which starts and ends dragging.
    FormFrame_GB->installEventFilter(this);

    Explains_ListBox = new QListWidget(FormFrame_GB);
    Explains_ListBox->setObjectName("Explains_ListBox");
    Explains_ListBox->setAccessibleName("Explains_ListBox");
    Explains_ListBox->move(3, geometry::kFloatingListTop);
    Explains_ListBox->setFrameShape(QFrame::NoFrame);
    Explains_ListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Explains_ListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Explains_ListBox->setItemDelegate(new LineDelegate(Explains_ListBox));
    QFont font("Microsoft Sans Serif");
    font.setPixelSize(12);
    Explains_ListBox->setFont(font);
    Explains_ListBox->setStyleSheet("QListWidget { background-color: rgb(255,255,224); border: none; }");
    // Disabled: it takes no input, and presses over it reach the frame.
    Explains_ListBox->setEnabled(false);

    // Both buttons toggle the pin; only one shows at a time, pin0 while unpinned and pin1 while
    // pinned.
    auto pinButton = [this](const char *name, const char *picture) {
        auto *b = new QToolButton(FormFrame_GB);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setIcon(skin::PictureIcon(picture, QSize(16, 16)));
        b->setIconSize(QSize(16, 16));
        b->setFixedSize(16, 16);
        connect(b, &QToolButton::clicked, this, [this, b] { bAlawayShowClick(b); });
        return b;
    };
    FloatSBtn = pinButton("FloatSBtn", "pin0");
    UnFloatSBtn = pinButton("UnFloatSBtn", "pin1");
}

TFForm::~TFForm() {
    // The message watch goes before the hook, so no further report reaches this window's handler.
    if (unwatch_)
        unwatch_();
    if (hookInstalled_)
        uninstallhook();
}

void TFForm::FormCreate() {
    KeepOnTop();
    UnFloatSBtn->hide();
    FloatSBtn->show();
    bPinned = false;
    bDragging = false;
    // The hook's reports arrive as client messages to this window.
    const unsigned long window = winId();
    const std::uint32_t hookMessage = x11::InternAtom(MHOOK_MESSAGE_ATOM);
    if (hookMessage != 0)
        unwatch_ = x11::WatchClientMessages(
            window, [this, hookMessage](std::uint32_t type, const x11::ClientData &d) {
                if (type != hookMessage)
                    return;
                // d[0] carries the hook's message number, d[1] and d[2] its two values (x and y
                // for a move).
                switch (d[0]) {
                case WM_HOOK_MOUSEMOVE:
                    DealMouseMove(static_cast<int>(d[1]), static_cast<int>(d[2]));
                    break;
                case WM_HOOK_MOUSEREST:
                    emit pointerRested();
                    break;
                case WM_HOOK_MOUSEHWND:
                    DealMouseHwnd(d[1], d[2]);
                    break;
                case WM_HOOK_LBUTTONUP:
                    DealMouseLBUp(d[1], d[2]);
                    break;
                default:
                    break;
                }
            });
    installhook(window, 0);
    hookInstalled_ = true;
}

void TFForm::KeepOnTop() {
    if (isVisible())
        raise();
}

void TFForm::ClearLines() {
    Explains_ListBox->clear();
}

void TFForm::AddStrToListBox(const std::string &gbk) {
    // The text is split by BreakPopupLine, and each piece becomes one list row after conversion
    // from GBK.
    for (const auto &line : lookup::BreakPopupLine(gbk))
        Explains_ListBox->addItem(text::QStringFromGbk(line));
}

QStringList TFForm::Lines() const {
    QStringList lines;
    for (int i = 0; i < Explains_ListBox->count(); ++i)
        lines << Explains_ListBox->item(i)->text();
    return lines;
}

// Measures every line in the list's font and lets FitFloatingWindow turn the widths into the
// list's and the window's sizes.
void TFForm::AdjustListBox() {
    QFontMetrics metrics(Explains_ListBox->font());
    std::vector<int> widths;
    for (int i = 0; i < Explains_ListBox->count(); ++i)
        widths.push_back(metrics.horizontalAdvance(Explains_ListBox->item(i)->text()));
    geometry::FloatingSizes s = geometry::FitFloatingWindow(widths);
    Explains_ListBox->resize(s.listWidth, s.listHeight);
    // Hidden, the showing places it. Shown, the rule of the showing places it again from the same
    // pointer, so new lines of the same size leave it where it is; a dragged window stays put.
    geometry::Point p{x(), y()};
    if (isVisible()) {
        const QRect a = WorkArea();
        const geometry::Rect area{a.x(), a.y(), a.width(), a.height()};
        const geometry::Size size{s.windowWidth, s.windowHeight};
        // Anchored, the window is placed again from the pointer it was shown for; after a drag the
        // anchor is gone and the current spot is only pulled inside the work area.
        p = anchor_ ? geometry::PlaceFloating({anchor_->x(), anchor_->y()}, size, area)
                    : geometry::KeepFloatingInside(p, size, area);
    }
    setGeometry(p.x, p.y, s.windowWidth, s.windowHeight);
}

void TFForm::bAlawayShowClick(QObject *) {
    // A pinned window is never hidden by DealMouseMove.
    bPinned = !bPinned;
    FloatSBtn->setVisible(!bPinned);
    UnFloatSBtn->setVisible(bPinned);
    emit pinChanged(bPinned);
}

void TFForm::FormFrame_GBMouseDown(QObject *) {
    bDragging = true;
    // Later hook moves are measured from this point.
    DragPoint = CursorPos();
}

void TFForm::FormFrame_GBMouseUp(QObject *) {
    bDragging = false;
}

void TFForm::DealMouseMove(int px, int py) {
    // Window at (100,100), DragPoint (150,110), hook reports (160,115): the window moves to
    // (110,105) and DragPoint becomes (160,115). The anchor is dropped so AdjustListBox keeps the
    // dragged spot.
    if (bDragging) {
        move(x() + px - DragPoint.x(), y() + py - DragPoint.y());
        DragPoint = QPoint(px, py);
        anchor_.reset();
        return;
    }
    const QPoint c = CursorPos();
    const QRect t = TaskbarRect();
    // Only a visible, unpinned window is hidden; the hiding runs hideEvent and so sends hidden
    // before pointerMoved.
    if (isVisible() && !bPinned &&
        geometry::PointerLeavesFloating({px, py}, x(), y(), width(), height(), c.y(), t.top(), t.height()))
        hide();
    emit pointerMoved(QPoint(px, py));
    if (isVisible()) // sent last: when both windows show, this one decides
        emit pointerOverWindow(geometry::WithinWindow({px, py}, x(), y(), width(), height()));
}

void TFForm::DealMouseHwnd(long, long) {}
void TFForm::DealMouseLBUp(long, long) {}

void TFForm::FormShow() {
    // Places the window beside the current pointer, records that pointer as the anchor and cancels
    // a drag left over from before.
    const QPoint p = CursorPos();
    const QRect a = WorkArea();
    geometry::Point place =
        geometry::PlaceFloating({p.x(), p.y()}, {width(), height()}, {a.x(), a.y(), a.width(), a.height()});
    move(place.x, place.y);
    anchor_ = p;
    bDragging = false;
    DragPoint = p;
}

void TFForm::FormHide() {
    emit hidden();
}

bool TFForm::FormCloseQuery() {
    // Clearing the flag keeps the destructor from uninstalling the hook a second time; the close
    // is always allowed.
    if (hookInstalled_) {
        uninstallhook();
        hookInstalled_ = false;
    }
    return true;
}

void TFForm::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system; only the program's own showing
    // places the window and only its own hiding sends hidden.
    if (!event->spontaneous())
        FormShow();
}

void TFForm::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TFForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The frame covers the whole window; both pin buttons share one spot, 2 pixels from the top.
    FormFrame_GB->setGeometry(rect());
    // The pin buttons keep 4 pixels from the frame's right edge.
    FloatSBtn->move(width() - 4 - FloatSBtn->width(), 2);
    UnFloatSBtn->move(width() - 4 - UnFloatSBtn->width(), 2);
}

void TFForm::closeEvent(QCloseEvent *event) {
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TFForm::eventFilter(QObject *watched, QEvent *event) {
    if (watched == FormFrame_GB) {
        if (event->type() == QEvent::MouseButtonPress)
            FormFrame_GBMouseDown(FormFrame_GB);
        else if (event->type() == QEvent::MouseButtonRelease)
            FormFrame_GBMouseUp(FormFrame_GB);
    }
    // Events are passed on, not consumed, so the frame still receives its presses.
    return QWidget::eventFilter(watched, event);
}

} // namespace lexora
