/*
 * Binds at run time to the screen-text capture engine through dlopen and dlsym and keeps its entry
 * points, buffer and capture state in module variables. InitGetWord loads the engine, creates the
 * X capture window, interns the engine's signal and routes client messages on that window to
 * GetWordWndProc, creating the shared time-out timer once. StartGetWord lays the capture window
 * over a strip just above the pointer, flags the engine and starts the timer. The engine's signal
 * or the time-out then ends the capture, reads the text into the buffer and posts the get-word
 * event; g_capturing lets only one of the two do this. DoneGetWord unloads the engine and destroys
 * the window.
 */
#include "GetWord/GetWord.h"

#include "platform/x11/X11Atom.h"
#include "platform/x11/X11Capture.h"
#include "platform/x11/X11ClientMessages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <cstring>
#include <dlfcn.h>

namespace lexora::getword {

namespace {

// Module state, touched on the user-interface thread only.
char g_getWordBuffer[kGetWordBufferSize] = {};
// Passed to the engine with every text request and never read back.
unsigned char g_getWordInfo[16] = {};
EntryPoints g_entry;
void *g_engine = nullptr;
// 0 means no capture window, and StartGetWord then does nothing.
unsigned long g_captureWindow = 0;
// Becomes null when the notify object is destroyed, so PostGetWord then posts nothing.
QPointer<QObject> g_notify;
// 0 while no signal is registered; GetWordWndProc then ignores every message.
std::uint32_t g_signal = 0;
bool g_capturing = false;
// Created on the first successful InitGetWord, owned by the application object and kept across
// DoneGetWord.
QTimer *g_timer = nullptr;
std::function<void()> g_unwatch;
QString g_enginePath;
std::function<void(const QString &, const QString &)> g_report;

constexpr const char *kEngineFile = "libnhw32.so";

void Report(const QString &caption, const QString &text) {
    // The test seam replaces the modal box.
    if (g_report) {
        g_report(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok);
    box.exec();
}

void PostGetWord() {
    if (g_notify)
        QCoreApplication::postEvent(g_notify, new QEvent(GetWordEventType()));
}

void StopTimer() {
    if (g_timer)
        g_timer->stop();
}

} // namespace

QEvent::Type GetWordEventType() {
    // Registered once on the first call; every caller gets the same type.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void SetEngineLibraryPath(const QString &path) {
    g_enginePath = path;
}

void SetMessageReporter(std::function<void(const QString &, const QString &)> reporter) {
    g_report = std::move(reporter);
}

void SetEntryPoints(const EntryPoints &entryPoints) {
    g_entry = entryPoints;
}

bool IsCapturing() {
    return g_capturing;
}

const EntryPoints &LoadedEntryPoints() {
    return g_entry;
}

const char *GetWordBuffer() {
    return g_getWordBuffer;
}

void FillGetWordBuffer(char byte) {
    std::memset(g_getWordBuffer, byte, sizeof g_getWordBuffer);
}

std::string FetchGetWordText() {
    // Clearing first keeps an earlier capture's text from being returned; a zero result from the
    // engine gives an empty string.
    FillGetWordBuffer('\0');
    if (!g_entry.BL_GetText32 ||
        g_entry.BL_GetText32(g_getWordBuffer, kGetWordBufferSize, g_getWordInfo) == 0)
        return {};
    g_getWordBuffer[kGetWordBufferSize - 1] = '\0'; // whatever the engine wrote
    return g_getWordBuffer;
}

bool LoadGetWordDll() {
    // The program's own folder first, then the places the system looks in.
    QString path = g_enginePath;
    if (path.isEmpty()) {
        QString local = QCoreApplication::applicationDirPath() + "/" + kEngineFile;
        // A bare file name leaves the search to dlopen's own paths.
        path = QFileInfo::exists(local) ? local : QString(kEngineFile);
    }
    // A FIFO or a device in the library's place would keep dlopen waiting for ever: only a regular file
    // is loaded from a path.
    const QFileInfo file(path);
    // A name without a slash and a path that does not exist both go to dlopen; only an existing
    // file that is not regular is refused.
    const bool loadable = !path.contains('/') || !file.exists() || file.isFile();
    // RTLD_NOW resolves the library's symbols at load time, so a missing dependency fails here
    // rather than at the first call.
    g_engine = loadable ? dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!g_engine) {
        Report("警告", "装载动态链接库失败");
        return false;
    }
    struct Entry {
        const char *name;
        void **slot;
        const char *message;
    } entries[] = {
        {"BL_SetFlag32", reinterpret_cast<void **>(&g_entry.BL_SetFlag32),
         "装载屏幕取词动态链接库函数: BL_SetFlag32失败!"},
        {"BL_GetText32", reinterpret_cast<void **>(&g_entry.BL_GetText32),
         "装载屏幕取词动态链接库函数: BL_GetText32失败!"},
        {"SetNHW32", reinterpret_cast<void **>(&g_entry.SetNHW32),
         "装载屏幕取词动态链接库函数: SetNHW32失败!"},
        {"ResetNHW32", reinterpret_cast<void **>(&g_entry.ResetNHW32),
         "装载屏幕取词动态链接库函数: ResetNHW32失败!"},
    };
    // Looked up in table order; slots already filled stay set until the FreeGetWordDll that
    // InitGetWord calls on failure clears them.
    for (const auto &e : entries) {
        *e.slot = dlsym(g_engine, e.name);
        if (!*e.slot) {
            Report("信息", e.message);
            return false; // the later ones are not looked up
        }
    }
    // Called only once all four entry points are found.
    if (!g_entry.SetNHW32()) {
        Report("信息", "无法设置屏幕取词!");
        return false;
    }
    return true;
}

void FreeGetWordDll() {
    if (g_engine) {
        if (g_entry.ResetNHW32)
            g_entry.ResetNHW32();
        dlclose(g_engine);
    }
    g_engine = nullptr;
    // Resets every entry point, including ones given through SetEntryPoints, even when no engine
    // was loaded.
    g_entry = {};
}

unsigned long CreateGetWordWindow(unsigned long instance) {
    // The instance is only checked for being non-zero.
    if (!instance)
        return 0;
    return x11::CreateCaptureWindow();
}

void DestroyGetWordWindow() {
    // The watch is removed before its window is destroyed; stopping the timer and clearing the
    // flag means no capture can finish afterwards.
    if (g_unwatch) {
        g_unwatch();
        g_unwatch = nullptr;
    }
    if (g_captureWindow) {
        x11::DestroyCaptureWindow(g_captureWindow);
        g_captureWindow = 0;
    }
    StopTimer();
    g_capturing = false;
}

unsigned long InitGetWord(unsigned long instance, QObject *notify) {
    // Kept even when a later step fails.
    g_notify = notify;
    if (!LoadGetWordDll()) {
        FreeGetWordDll();
        return 0;
    }
    g_captureWindow = CreateGetWordWindow(instance);
    if (!g_captureWindow) {
        FreeGetWordDll();
        return 0;
    }
    g_signal = x11::InternAtom(NHW32_SIGNAL_ATOM);
    if (g_signal == 0) {
        FreeGetWordDll(); // the capture window stays until DoneGetWord
        return 0;
    }
    g_unwatch =
        x11::WatchClientMessages(g_captureWindow, [](std::uint32_t type, const x11::ClientData &data) {
            GetWordWndProc(type, data[0]);
        });
    // Later calls reuse the timer and its single connection.
    if (!g_timer) {
        g_timer = new QTimer(QCoreApplication::instance());
        g_timer->setInterval(kCaptureTimeoutMs);
        QObject::connect(g_timer, &QTimer::timeout, [] { GetWordTimerProc(); });
    }
    return g_captureWindow;
}

bool IsEditLikeClass(const QString &className) {
    static const char *const kClasses[] = {"Edit",
                                           "Internet Explorer_Server",
                                           "RichEdit",
                                           "RichEdit20A",
                                           "RichEdit20W",
                                           "HTML_Internet Explorer",
                                           "ThunderTextBox",
                                           "ThunderRT5TextBox",
                                           "ThunderRT6TextBox",
                                           "EXCEL<",
                                           "EXCEL7",
                                           "EXCEL6",
                                           "ConsoleWindowClass",
                                           "tty",
                                           "ttyGrab"};
    // Exact, case-sensitive comparison against the trimmed class name.
    for (const char *c : kClasses)
        if (className == QLatin1String(c))
            return true;
    return false;
}

Strip CaptureStrip(const QString &className, int windowLeft, int windowRight, int pointerX) {
    QString cls = className;
    // Leading and trailing blanks and control characters do not count.
    while (!cls.isEmpty() && cls.front().unicode() <= 32)
        cls.remove(0, 1);
    while (!cls.isEmpty() && cls.back().unicode() <= 32)
        cls.chop(1);
    if (!IsEditLikeClass(cls))
        return {pointerX, 1};
    // Class " Edit\n", window 100 to 700, pointer 500: trimmed to "Edit", the strip starts at 96
    // with width 600 - 8 = 592; 500 - 96 = 404 is over 200, so left becomes 300 and the width
    // stays 592. Another class gives {500, 1}.
    Strip s{windowLeft - 4, (windowRight - windowLeft) - 8};
    if (pointerX - s.left > 200)
        s.left = pointerX - 200;
    return s;
}

void StartGetWord(const QPoint &point) {
    if (!g_entry.BL_SetFlag32 || !g_captureWindow)
        return;
    x11::WindowUnderPoint under = x11::FindWindowUnderPoint(point.x(), point.y());
    Strip strip = CaptureStrip(under.className, under.screenRect.left(),
                               under.screenRect.left() + under.screenRect.width(), point.x());
    // The strip covers the pixel row just above the pointer; taking it away makes the window beneath redraw.
    x11::PlaceCaptureWindow(g_captureWindow, strip.left, point.y() - 1, strip.width, 1);
    // Set before the engine is flagged, so GetWordWndProc accepts the signal whenever it arrives.
    g_capturing = true;
    g_entry.BL_SetFlag32(NHW32_CAPTURE, g_captureWindow, point.x(), point.y());
    // Moves the capture window back off screen at (-1, -1), 1 × 1, straight after flagging.
    x11::PlaceCaptureWindow(g_captureWindow, -1, -1, 1, 1);
    // Both ending paths stop the timer, so it ends the capture after kCaptureTimeoutMs at most
    // once.
    if (g_timer)
        g_timer->start();
}

void GetWordWndProc(std::uint32_t messageType, long wParam) {
    if (messageType != g_signal || g_signal == 0 || !g_capturing)
        return; // a late signal, or another message: nothing happens
    // Clearing the flag and stopping the timer first keeps the time-out from finishing this
    // capture again.
    g_capturing = false;
    StopTimer();
    if (g_entry.BL_SetFlag32)
        g_entry.BL_SetFlag32(NHW32_STOP, 0, 0, 0);
    // A non-zero wParam skips the text request, but the event is still posted.
    if (wParam == 0 && g_entry.BL_GetText32)
        g_entry.BL_GetText32(g_getWordBuffer, kGetWordBufferSize, g_getWordInfo);
    PostGetWord();
}

// Not capturing, it still stops the timer and posts the event.
void GetWordTimerProc() {
    if (g_capturing) {
        g_capturing = false;
        if (g_entry.BL_SetFlag32)
            g_entry.BL_SetFlag32(NHW32_STOP, 0, 0, 0);
        if (g_entry.BL_GetText32)
            g_entry.BL_GetText32(g_getWordBuffer, kGetWordBufferSize - 1, g_getWordInfo);
    }
    StopTimer();
    PostGetWord();
}

void DoneGetWord() {
    // The engine is reset and unloaded before its capture window is destroyed.
    FreeGetWordDll();
    DestroyGetWordWindow();
}

} // namespace lexora::getword
