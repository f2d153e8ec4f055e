/*
 * Dragging the bar with the left button turns the mouse's horizontal travel since the press into a
 * proposed width for the pane. The owner's callback may refuse that width or change newSize, which
 * it receives by reference, before it is applied.
 */
#include "MainUnit/PaneSplitter.h"

#include <QMouseEvent>

namespace lexora {

PaneSplitter::PaneSplitter(QWidget *pane, QWidget *parent) : QWidget(parent), pane_(pane) {
    setCursor(Qt::SplitHCursor);
    setFixedWidth(2);
    setAttribute(Qt::WA_StyledBackground);
}

// With no callback every width is taken. Example: a press at x=300 on a 155-pixel pane, then a
// move to x=320, proposes 175.
bool PaneSplitter::proposeWidth(int newSize) {
    bool accept = true;
    if (canResize_)
        canResize_(newSize, accept);
    if (accept)
        pane_->setFixedWidth(newSize);
    return accept;
}

void PaneSplitter::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    // Global positions are used because the bar itself moves as the pane widens.
    pressX_ = event->globalPosition().toPoint().x();
    pressWidth_ = pane_->width();
}

void PaneSplitter::mouseMoveEvent(QMouseEvent *event) {
    // Live resizing: every step is proposed; a refused one leaves the pane where it was.
    if (dragging_)
        proposeWidth(pressWidth_ + event->globalPosition().toPoint().x() - pressX_);
}

void PaneSplitter::mouseReleaseEvent(QMouseEvent *) {
    dragging_ = false;
}

} // namespace lexora
