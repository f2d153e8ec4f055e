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
#include <string>

class QObject;

namespace lexora::getword {

inline constexpr int kGetWordBufferSize = 1025;
inline constexpr int kCaptureTimeoutMs = 50;

// The types of the engine's entry points, as nhw32.h declares them.
using BL_SetFlag32_t = decltype(&::BL_SetFlag32);
using BL_GetText32_t = decltype(&::BL_GetText32);
using SetNHW32_t = decltype(&::SetNHW32);
using ResetNHW32_t = decltype(&::ResetNHW32);

// The engine's entry points as the binding holds them.
struct EntryPoints {
    BL_SetFlag32_t BL_SetFlag32 = nullptr;
    BL_GetText32_t BL_GetText32 = nullptr;
    SetNHW32_t SetNHW32 = nullptr;
    ResetNHW32_t ResetNHW32 = nullptr;
};
// The entry points while the engine is loaded (all null otherwise).
const EntryPoints &LoadedEntryPoints();

// The capture buffer, GetWordBuffer: what the engine delivered, NUL-terminated GBK, kGetWordBufferSize
// bytes. The out area handed to the engine with it (GetWordInfo) is never read.
const char *GetWordBuffer();
// Sets every byte of the capture buffer.
void FillGetWordBuffer(char byte);
// The fetch that follows WM_GETWORD: clears the capture buffer, asks the engine for its text again (the
// whole buffer) and gives the text up to its first NUL; empty when the engine delivered nothing.
std::string FetchGetWordText();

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

// Seams for tests: where the engine is loaded from, how the binding's message boxes are shown, and entry
// points that stand in for a loaded engine without a library or a capture window ({} takes them away).
void SetEngineLibraryPath(const QString &path);
void SetMessageReporter(std::function<void(const QString &caption, const QString &text)> reporter);
void SetEntryPoints(const EntryPoints &entryPoints);

} // namespace lexora::getword
