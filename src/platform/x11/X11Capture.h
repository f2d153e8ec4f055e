#pragma once
// The X11 side of screen-word capture: the capture window, and the window under a point and its class.

#include <QRect>
#include <QString>

namespace lexora::x11 {

// Creates the 1 × 1 override-redirect capture window at (-1, -1), mapped and on top. 0 without X.
unsigned long CreateCaptureWindow();
void DestroyCaptureWindow(unsigned long window);
// Places the capture window (on top of the others).
void PlaceCaptureWindow(unsigned long window, int x, int y, int width, int height);

struct WindowUnderPoint {
    unsigned long window = 0;
    QString className; // the class part of WM_CLASS of the window (or its nearest ancestor with one)
    QRect screenRect;  // that window's rectangle on the screen
};
WindowUnderPoint FindWindowUnderPoint(int x, int y);

} // namespace lexora::x11
