/*
 * Draws a title bar from three pictures, left, tiled middle and right, plus three picture buttons
 * placed by geometry::TitleBarButtonRects from the current width. Mouse input becomes button
 * clicks or window moves. A press on a button sets pressed_, moves update hovered_, and the
 * release acts only when both name the same button: it closes the window for 0 and emits
 * customButtonClicked for 1 and 2. A press elsewhere asks the window system to move the window, or
 * starts a manual drag kept in dragging_ and dragOffset_.
 */
#include "skin/SkinTitleBar.h"

#include "skin/Pictures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace lexora::skin {

namespace {

// Indexed by State, so the order must stay normal, hover, pressed.
constexpr const char *kStateSuffix[] = {"-normal", "-hover", "-pressed"};
constexpr const char *kDefaultCloseStem = "btn-close";
constexpr const char *kCustomStems[] = {"btn-hide", "btn-help"};
// A button whose picture is missing keeps the size the pictures are drawn at, so it can still be used.
constexpr geometry::Size kFallbackButtonSize{19, 19};

} // namespace

SkinTitleBar::SkinTitleBar(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedHeight(geometry::kTitleBarHeight);
    left_ = Picture(QStringLiteral("titlebar-left"));
    middle_ = Picture(QStringLiteral("titlebar-middle"));
    right_ = Picture(QStringLiteral("titlebar-right"));
    // Going through setCloseButtonPictures gives the close button the same stem check as a
    // theme-set stem, and sets closeStem_.
    setCloseButtonPictures(QString::fromLatin1(kDefaultCloseStem));
    LoadButton(1, QString::fromLatin1(kCustomStems[0]));
    LoadButton(2, QString::fromLatin1(kCustomStems[1]));
}

void SkinTitleBar::setCloseButtonPictures(const QString &stem) {
    // A theme that names pictures we do not have keeps the built-in close button.
    const bool known = !Picture(stem + QLatin1String(kStateSuffix[Normal])).isNull();
    closeStem_ = known ? stem : QString::fromLatin1(kDefaultCloseStem);
    LoadButton(0, closeStem_);
    update();
}

void SkinTitleBar::LoadButton(int index, const QString &stem) {
    auto &pictures = buttons_[static_cast<std::size_t>(index)];
    for (int s = 0; s < StateCount; ++s)
        pictures[static_cast<std::size_t>(s)] = Picture(stem + QLatin1String(kStateSuffix[s]));
    const QPixmap &normal = pictures[Normal];
    buttonSizes_[static_cast<std::size_t>(index)] =
        normal.isNull() ? kFallbackButtonSize : geometry::Size{normal.width(), normal.height()};
}

QSize SkinTitleBar::sizeHint() const {
    return {geometry::kTitleBarLeftWidth + geometry::kTitleBarRightWidth, geometry::kTitleBarHeight};
}

QRect SkinTitleBar::buttonRect(int index) const {
    if (index < 0 || index >= kButtonCount)
        return {};
    // The rectangles are recomputed from the current width on each call, so they follow resizes.
    const auto r = geometry::TitleBarButtonRects(width(), buttonSizes_)[static_cast<std::size_t>(index)];
    return {r.left, r.top, r.width, r.height};
}

int SkinTitleBar::ButtonAt(const QPoint &p) const {
    const auto rects = geometry::TitleBarButtonRects(width(), buttonSizes_);
    for (int i = 0; i < kButtonCount; ++i)
        if (rects[static_cast<std::size_t>(i)].Contains(p.x(), p.y()))
            return i;
    return -1;
}

void SkinTitleBar::SetHovered(int index) {
    if (hovered_ == index)
        return;
    hovered_ = index;
    // Repaints only when the hovered button changes, so pointer moves within one button cost
    // nothing.
    update();
}

void SkinTitleBar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    const int leftWidth = geometry::kTitleBarLeftWidth;
    const int rightWidth = geometry::kTitleBarRightWidth;
    // When the bar is narrower than the two end pieces this is zero or negative and no middle is
    // drawn.
    const int middleWidth = w - leftWidth - rightWidth;
    if (left_.isNull() || middle_.isNull() || right_.isNull())
        p.fillRect(rect(), palette().window()); // pictures missing: at least no garbage
    // Every column of the middle piece is alike, so tiling it stretches it without blurring.
    if (middleWidth > 0 && !middle_.isNull())
        p.drawTiledPixmap(QRect(leftWidth, 0, middleWidth, h), middle_);
    if (!left_.isNull())
        p.drawPixmap(QRect(0, 0, leftWidth, h), left_);
    if (!right_.isNull())
        p.drawPixmap(QRect(w - rightWidth, 0, rightWidth, h), right_);

    for (int i = 0; i < kButtonCount; ++i) {
        State state = Normal;
        // Example: press on button 1, then move onto 2. Button 1 is Normal because hovered_ is 2,
        // and button 2 is Normal because pressed_ is set.
        if (pressed_ == i && hovered_ == i)
            state = Pressed;
        else if (hovered_ == i && pressed_ < 0)
            state = Hover;
        const auto &pictures = buttons_[static_cast<std::size_t>(i)];
        const QPixmap &picture = pictures[state].isNull() ? pictures[Normal] : pictures[state];
        if (!picture.isNull())
            p.drawPixmap(buttonRect(i).topLeft(), picture);
    }
}

void SkinTitleBar::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Accepted left presses are not passed on to the parent.
    event->accept();
    const int button = ButtonAt(event->position().toPoint());
    if (button >= 0) {
        pressed_ = button;
        hovered_ = button;
        update();
        return;
    }
    QWidget *top = window();
    // A maximized window is not moved.
    if (top->isMaximized())
        return;
    // The window manager moves the window with the pointer; when it cannot, we follow the pointer here.
    QWindow *handle = top->windowHandle();
    if (handle && handle->startSystemMove())
        return;
    dragging_ = true;
    // Example: pointer at (500,300) with the frame at (400,280) gives (100,20); each move then
    // puts the frame at the pointer minus that offset.
    dragOffset_ = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
}

void SkinTitleBar::mouseMoveEvent(QMouseEvent *event) {
    if (dragging_) {
        if (event->buttons() & Qt::LeftButton)
            window()->move(event->globalPosition().toPoint() - dragOffset_);
        else
            dragging_ = false;
        return;
    }
    // Mouse tracking, set in the constructor, delivers these moves without a button held.
    SetHovered(ButtonAt(event->position().toPoint()));
}

void SkinTitleBar::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    dragging_ = false;
    const int under = ButtonAt(event->position().toPoint());
    const int pressed = pressed_;
    pressed_ = -1;
    // The button under the pointer at release shows its hover picture at once.
    hovered_ = under;
    update();
    if (pressed < 0 || pressed != under)
        return; // released elsewhere: the click is abandoned
    // Last: closing or hiding may take this bar with it.
    if (pressed == 0)
        window()->close();
    else
        emit customButtonClicked(pressed);
}

void SkinTitleBar::leaveEvent(QEvent *event) {
    SetHovered(-1);
    // Leaving the bar clears the hover picture.
    QWidget::leaveEvent(event);
}

} // namespace lexora::skin
