#pragma once
// The X11 side of the capture binding: the capture window, the window under a point and its class,
// and the engine's signal arriving as a client message.

#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace lexora::getword::x11 {

// Creates the 1 × 1 override-redirect capture window at (-1, -1), mapped and on top. 0 without X.
unsigned long CreateCaptureWindow();
void DestroyCaptureWindow(unsigned long window);
// Places the capture window (on top of the others).
void PlaceCaptureWindow(unsigned long window, int x, int y, int width, int height);

// The atom of a registered signal name (0 when it cannot be had).
std::uint32_t InternAtom(const char *name);

struct WindowUnderPoint {
    unsigned long window = 0;
    QString className; // the class part of WM_CLASS of the window (or its nearest ancestor with one)
    QRect screenRect;  // that window's rectangle on the screen
};
WindowUnderPoint FindWindowUnderPoint(int x, int y);

// Calls handler(type, data) for 32-bit client messages sent to the window, until the returned remover runs.
using ClientData = std::array<long, 5>;
std::function<void()> WatchClientMessages(unsigned long window,
                                          std::function<void(std::uint32_t type, const ClientData &data)> handler);

} // namespace lexora::getword::x11
