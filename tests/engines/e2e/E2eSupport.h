#pragma once
// Pieces shared by the end-to-end tests and the capture benchmark: a target application that
// shows known text and says where each character is, an X client of our own (a 1x1 window that
// receives the libraries' messages, pointer moves through XTest), and the engine loaded by name.

#include "nhw32.h"

#include <X11/Xlib.h>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace lexora::e2e {

struct CharBox {
    int line = 0, index = 0, x = 0, y = 0, width = 0, height = 0;
    int CenterX() const { return x + width / 2; }
    int CenterY() const { return y + height / 2; }
};

// A program started with a pipe on its standard output; it must print "char ..." lines and
// then "ready". Ended by its PID when this object goes.
class TargetApp final {
  public:
    TargetApp(const std::vector<std::string> &argv, const std::vector<std::string> &environment = {});
    ~TargetApp();
    TargetApp(const TargetApp &) = delete;
    TargetApp &operator=(const TargetApp &) = delete;

    bool Ready() const { return ready_; }
    const std::string &Error() const { return error_; }
    pid_t Pid() const { return pid_; }
    const CharBox *Box(int line, int index) const;
    const std::vector<CharBox> &Boxes() const { return boxes_; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ready_ = false;
    std::string error_;
    std::vector<CharBox> boxes_;
};

class XClient final {
  public:
    XClient();
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    bool Ok() const { return display_ != nullptr; }
    Display *Dpy() const { return display_; }
    Window Target() const { return window_; }
    Window NewWindow();
    Atom Intern(const char *name) const;
    void MovePointer(int x, int y);
    void WarpPointer(int x, int y);
    // The next ClientMessage of that type, or nothing within the timeout.
    std::optional<XClientMessageEvent> WaitMessage(Atom type, std::chrono::milliseconds timeout);
    // Drops every message already queued.
    void Drain();

  private:
    Display *display_ = nullptr;
    Window window_ = 0;
};

// libnhw32.so (or a test engine) loaded with dlopen, as the program loads it.
class EngineLibrary final {
  public:
    explicit EngineLibrary(const std::string &path);
    ~EngineLibrary();
    EngineLibrary(const EngineLibrary &) = delete;
    EngineLibrary &operator=(const EngineLibrary &) = delete;

    bool Loaded() const { return setFlag && getText && set && reset; }
    const std::string &Error() const { return error_; }

    decltype(&BL_SetFlag32) setFlag = nullptr;
    decltype(&BL_GetText32) getText = nullptr;
    decltype(&SetNHW32) set = nullptr;
    decltype(&ResetNHW32) reset = nullptr;

  private:
    void *handle_ = nullptr;
    std::string error_;
};

// A program of ours on the desktop (standard output dropped), ended by its PID when this object goes.
class Program final {
  public:
    explicit Program(const std::vector<std::string> &argv);
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    // -1 when it could not be started.
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// The engine's standard error (its trace, with NHW32_TRACE=1), kept in a file from the start; the file
// goes with this object. name: a word for the file's name.
class TraceFile final {
  public:
    explicit TraceFile(const std::string &name);
    ~TraceFile();
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;

    std::string Text() const;
    // Where the trace ends now, and what came after such a mark.
    std::size_t Mark() const { return Text().size(); }
    std::string Since(std::size_t mark) const;
    // The recognitions a piece of the trace reports, and the processor time of each (ms).
    static int Recognitions(const std::string &text);
    static std::vector<double> ProcessorTimes(const std::string &text);

  private:
    std::string path_;
};

// Median, 95th percentile and worst of a set of timings (all 0 for none).
struct Timings {
    double median = 0, p95 = 0, worst = 0;
};
Timings Summarise(std::vector<double> ms);

// GBK bytes of a UTF-8 text, for comparing with what the engine delivers.
std::string Gbk(const std::string &utf8);

// Windows come and go while the tree is walked: a request about one that has gone is no error here
// (Xlib's own handler would end the process). Install with XSetErrorHandler around such walks.
int IgnoreXErrors(Display *, XErrorEvent *);
// The window titled `name` at most four levels below `under`, or 0.
Window FindByName(Display *display, Window under, const std::string &name, int depth = 0);

} // namespace lexora::e2e
