#pragma once
// The binding to the screen-text capture engine (libnhw32.so, loaded at run time) and its hidden 1 × 1
// capture window. A capture started at a screen point ends, by the engine's signal or after 50 ms,
// with exactly one WM_GETWORD posted to the notify object.

#include <QEvent>
#include <QPoint>
#include <QString>

#include "nhw32.h"

#include <cstdint>
#include <functional>

class QObject;

namespace lexora::getword {

inline constexpr int kGetWordBufferSize = 1025;
inline constexpr int kCaptureTimeoutMs = 50;

// What the engine delivered, NUL-terminated GBK; read by the captured-word lookup.
extern char GetWordBuffer[kGetWordBufferSize];
// Out area handed to the engine; never read.
extern unsigned char GetWordInfo[16];

// The types of the engine's entry points, as nhw32.h declares them.
using BL_SetFlag32_t = decltype(&::BL_SetFlag32);
using BL_GetText32_t = decltype(&::BL_GetText32);
using SetNHW32_t = decltype(&::SetNHW32);
using ResetNHW32_t = decltype(&::ResetNHW32);

// The engine's entry points while it is loaded (null otherwise).
extern BL_SetFlag32_t BL_SetFlag32;
extern BL_GetText32_t BL_GetText32;
extern SetNHW32_t SetNHW32;
extern ResetNHW32_t ResetNHW32;

// The event that stands for the WM_GETWORD message posted to the notify object.
QEvent::Type GetWordEventType();

// Loads the engine, creates the capture window and registers the engine's signal. Returns the capture
// window's X id, or 0 on failure (after the engine's own message, when it has one).
unsigned long InitGetWord(unsigned long instance, QObject *notify);
// Starts one capture at a screen point.
void StartGetWord(const QPoint &point);
// Releases the engine and destroys the capture window; safe to call again.
void DoneGetWord();

bool LoadGetWordDll();
void FreeGetWordDll();
unsigned long CreateGetWordWindow(unsigned long instance);
void DestroyGetWordWindow();

// The signal handler of the capture window and the time-out (exposed for tests).
void GetWordWndProc(std::uint32_t messageType, long wParam);
void GetWordTimerProc();
bool IsCapturing();

// The strip the capture window covers: for an edit-like class, the control's width (from 4 pixels inside
// its left edge, but no more than 200 pixels left of the pointer); otherwise the one pixel at the pointer.
struct Strip {
    int left, width;
    bool operator==(const Strip &) const = default;
};
bool IsEditLikeClass(const QString &className);
Strip CaptureStrip(const QString &className, int windowLeft, int windowRight, int pointerX);

// Seams for tests: where the engine is loaded from, and how the binding's message boxes are shown.
void SetEngineLibraryPath(const QString &path);
void SetMessageReporter(std::function<void(const QString &caption, const QString &text)> reporter);

} // namespace lexora::getword
