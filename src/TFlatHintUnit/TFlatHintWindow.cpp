#include "TFlatHintUnit/TFlatHintWindow.h"

#include "TFlatHintUnit/TFlatHint.h"
#include "geometry/HintGeometry.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <cstdlib>
#include <vector>

namespace lexora {
namespace {

// Word wrap at the width, and no mnemonics: an "&" is an ordinary character.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

TFlatHintWindow::CursorSource &Source() {
    static TFlatHintWindow::CursorSource source = [] { return QCursor::pos(); };
    return source;
}

QRect ToQRect(const geometry::Rect &r) {
    return {r.left, r.top, r.width, r.height};
}

// The pixels of a one-pixel line from a to b, a included and b left out: each segment of the arrow
// starts where the previous one ended. Drawn pixel by pixel, because the painter's own one-pixel lines
// leave out the first or the last pixel depending on the line's direction.
void AddLinePixels(QPoint a, QPoint b, std::vector<QPoint> &out) {
    const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    QPoint p = a;
    while (p != b) {
        out.push_back(p);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.rx() += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.ry() += sy;
        }
    }
}

} // namespace

TFlatHintWindow::TFlatHintWindow(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput),
      look_(LookOf(nullptr)) {
    setObjectName("FlatHintWindow");
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

TFlatHintWindow::CursorSource TFlatHintWindow::SetCursorSource(CursorSource source) {
    CursorSource previous = std::move(Source());
    Source() = source ? std::move(source) : CursorSource([] { return QCursor::pos(); });
    return previous;
}

TFlatHintWindow::Look TFlatHintWindow::LookOf(const TFlatHint *settings) {
    if (!settings)
        return {TFlatHint::kDefaultBackground,
                TFlatHint::kDefaultBorder,
                TFlatHint::kDefaultArrowBackground,
                TFlatHint::kDefaultArrow,
                Qt::black,
                TFlatHint::kDefaultMaxHintWidth,
                QFont()};
    return {settings->ColorBackground(),
            settings->ColorBorder(),
            settings->ColorArrowBackground(),
            settings->ColorArrow(),
            settings->FontColor(),
            settings->MaxHintWidth(),
            settings->Font()};
}

void TFlatHintWindow::ActivateHint(const QRect &rect, const QString &hint) {
    setWindowTitle(hint);
    look_ = LookOf(settings_.data());
    setFont(look_.font);

    // Measured twice, the second time in the rectangle the first gave, as the text will be drawn.
    const QFontMetrics metrics(look_.font, this);
    QRect measured(rect.left(), rect.top(), look_.maxHintWidth - kExtraWidth, 0);
    measured = metrics.boundingRect(measured, kTextFlags, hint);
    measured = metrics.boundingRect(measured, kTextFlags, hint);
    const geometry::Size size = geometry::HintSize(measured.width(), measured.height());

    const QPoint pointer = Source()();
    QRect screen(0, 0, 0, 0);
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    const int px = pointer.x() - screen.left(), py = pointer.y() - screen.top();
    quadrant_ = geometry::HintQuadrant(px, py, screen.width(), screen.height());
    const geometry::Rect bounds = geometry::HintRect(pointer.x(), pointer.y(), size, quadrant_);

    // Placed where it belongs even when that reaches past a screen edge.
    setGeometry(ToQRect(bounds));
    show();
    raise();
    update();
}

void TFlatHintWindow::paintEvent(QPaintEvent *) {
    QPainter canvas(this);
    Paint(canvas);
}

void TFlatHintWindow::Paint(QPainter &canvas) {
    const geometry::HintLayout layout = geometry::LayoutHint({width(), height()}, quadrant_);
    anchor_ = QPoint(layout.anchorX, layout.anchorY);
    canvas.setRenderHint(QPainter::Antialiasing, false);

    canvas.fillRect(ToQRect(layout.strip), look_.arrowBackground);
    canvas.fillRect(ToQRect(layout.textArea), look_.background);
    canvas.setPen(QPen(look_.border, 1));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(0, 0, width() - 1, height() - 1);

    std::vector<QPoint> arrow;
    for (std::size_t i = 0; i + 1 < layout.arrow.size(); ++i)
        AddLinePixels({layout.arrow[i].first, layout.arrow[i].second},
                      {layout.arrow[i + 1].first, layout.arrow[i + 1].second}, arrow);
    canvas.setPen(QPen(look_.arrow, 1));
    canvas.drawPoints(arrow.data(), static_cast<int>(arrow.size()));

    canvas.setFont(look_.font);
    canvas.setPen(look_.text);
    canvas.drawText(ToQRect(layout.textRect), kTextFlags, windowTitle());
}

} // namespace lexora
