/*
 * Implements the helpers the end-to-end tests share. TargetApp starts a target with its standard
 * output piped back and reads its "char" lines until "ready". XClient owns one display connection
 * and a 1x1 window whose ID is handed to the engine as the receiver of its messages. EngineLibrary
 * resolves the four entry points by name, and TraceFile sends this process's standard error into a
 * temporary file that is later searched for recognition lines. TargetApp and Program end the
 * process they started in their destructors, with SIGTERM and then waitpid.
 */
#include "E2eSupport.h"

#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace lexora::e2e {

TargetApp::TargetApp(const std::vector<std::string> &argv, const std::vector<std::string> &environment) {
    int fds[2];
    // O_CLOEXEC keeps both ends out of the child; the file action's dup2 gives the child its own
    // copy of the write end as standard output, and that copy is not close-on-exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    // The child gets this process's whole environment, with the extra entries appended after it.
    for (char **e = environ; *e; ++e)
        envStrings.emplace_back(*e);
    envStrings.insert(envStrings.end(), environment.begin(), environment.end());
    std::vector<char *> env;
    for (const std::string &e : envStrings)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);
    // posix_spawn does no PATH search, so argv[0] must be a path. It returns an error number
    // instead of setting errno, hence strerror(rc).
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or read would never see end-of-file once the child
    // exits.
    close(fds[1]);
    out_ = fds[0];
    if (rc != 0) {
        pid_ = -1;
        error_ = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return;
    }

    std::string pending;
    // One 20-second deadline covers the whole handshake; poll's timeout is recomputed from what is
    // left on each pass.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error_ = "the target did not say ready in time";
            return;
        }
        pollfd p{out_, POLLIN, 0};
        // A timeout or an interrupted poll loops back, and the deadline check then ends the wait.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(out_, buffer, sizeof buffer);
        // 0 means the child closed its output, usually because it exited.
        if (n <= 0) {
            error_ = "the target ended before it was ready";
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t eol;
        // Only whole lines are parsed; a partial line waits in `pending` for the next read.
        // Anything after "ready" in the same chunk is never parsed.
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (line == "ready") {
                ready_ = true;
                break;
            }
            std::istringstream in(line);
            std::string word;
            CharBox box;
            // Expects "char <line> <index> <x> <y> <width> <height>"; any other line is ignored.
            // For example, "char 0 5 120 40 8 16" gives a box centred at (124, 48).
            if (in >> word >> box.line >> box.index >> box.x >> box.y >> box.width >> box.height &&
                word == "char")
                boxes_.push_back(box);
        }
    }
}

TargetApp::~TargetApp() {
    if (pid_ > 0) {
        // A stopped process does not act on SIGTERM until it is continued, and waitpid would block
        // forever.
        kill(pid_, SIGCONT); // in case a test stopped it
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (out_ >= 0)
        close(out_);
}

// Linear search; the first matching box wins, and nullptr means the target reported no such
// character.
const CharBox *TargetApp::Box(int line, int index) const {
    for (const CharBox &box : boxes_)
        if (box.line == line && box.index == index)
            return &box;
    return nullptr;
}

// The window is created only when a display opened. Without one, Ok() is false and the other
// methods must not be called.
XClient::XClient() {
    display_ = XOpenDisplay(nullptr);
    if (display_)
        window_ = NewWindow();
}

XClient::~XClient() {
    if (display_)
        XCloseDisplay(display_);
}

Window XClient::NewWindow() {
    XSetWindowAttributes attributes{};
    // The window is override-redirect, input-only, 1x1 and placed at (-1, -1). It is never mapped;
    // it exists only as an address for client messages.
    attributes.override_redirect = True;
    Window w = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, CopyFromParent,
                             InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
    // The window must exist on the server before its ID is passed to another client.
    XSync(display_, False);
    return w;
}

Atom XClient::Intern(const char *name) const {
    return XInternAtom(display_, name, False);
}

void XClient::MovePointer(int x, int y) {
    // Screen -1 means the current screen. The XSync makes the move complete before the engine is
    // asked about that point.
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
}

void XClient::WarpPointer(int x, int y) {
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
    XSync(display_, False);
}

std::optional<XClientMessageEvent> XClient::WaitMessage(Atom type, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Events of any other type or atom are read and thrown away while waiting.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == type)
                return event.xclient;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        // Sleeps until the connection has data or time runs out; XPending then reads that data
        // into the queue.
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

void XClient::Drain() {
    // XSync first, so everything the server has already sent is in the queue before it is dropped.
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

EngineLibrary::EngineLibrary(const std::string &path) {
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = dlerror();
        return;
    }
    setFlag = reinterpret_cast<decltype(setFlag)>(dlsym(handle_, "BL_SetFlag32"));
    getText = reinterpret_cast<decltype(getText)>(dlsym(handle_, "BL_GetText32"));
    set = reinterpret_cast<decltype(set)>(dlsym(handle_, "SetNHW32"));
    reset = reinterpret_cast<decltype(reset)>(dlsym(handle_, "ResetNHW32"));
    // If even one symbol is missing, the handle stays open and only error_ reports it.
    if (!Loaded())
        error_ = "an entry point is missing";
}

EngineLibrary::~EngineLibrary() {
    if (handle_)
        dlclose(handle_);
}

std::string Gbk(const std::string &utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    // Twice the input size is ample: ASCII stays 1 byte, and a Chinese character goes from 3 UTF-8
    // bytes to 2. "NATO 北" is 8 bytes in UTF-8 and 7 in GBK.
    std::string out(utf8.size() * 2 + 4, '\0');
    char *in = const_cast<char *>(utf8.data());
    std::size_t inLeft = utf8.size();
    char *o = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // Trims the string to the bytes iconv actually wrote.
    out.resize(out.size() - outLeft);
    return out;
}

Program::Program(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is dropped; standard error is inherited, so a TraceFile redirection
    // already in place catches the child's output too.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Unlike TargetApp, posix_spawnp searches PATH for argv[0].
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

Program::~Program() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

TraceFile::TraceFile(const std::string &name) {
    path_ = (std::filesystem::temp_directory_path() /
             ("lexora-" + name + "-" + std::to_string(getpid()) + ".log"))
                .string();
    // The file replaces standard error for the whole process, so anything else written there lands
    // in the trace as well.
    const int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_APPEND, 0600);
    if (fd >= 0) {
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
}

TraceFile::~TraceFile() {
    unlink(path_.c_str());
}

std::string TraceFile::Text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TraceFile::Since(std::size_t mark) const {
    const std::string all = Text();
    // A mark beyond the current size gives an empty string.
    return mark < all.size() ? all.substr(mark) : std::string();
}

namespace {
constexpr std::string_view kRecognitionLine = "nhw32: ocr #";
} // namespace

int TraceFile::Recognitions(const std::string &text) {
    return static_cast<int>(ProcessorTimes(text).size());
}

// A recognition's line ends in " (<processor ms> ...".
std::vector<double> TraceFile::ProcessorTimes(const std::string &text) {
    std::vector<double> ms;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find(kRecognitionLine);
        if (at == std::string::npos)
            continue;
        // The last " (" on the line, which must come after the marker. Otherwise 0.0 is recorded
        // so the count stays right. atof reads the leading number, e.g. "12.5 ms" gives 12.5.
        const std::size_t open = line.rfind(" (");
        ms.push_back(open != std::string::npos && open > at ? std::atof(line.c_str() + open + 2) : 0.0);
    }
    return ms;
}

Timings Summarise(std::vector<double> ms) {
    Timings t;
    if (ms.empty())
        return t;
    std::sort(ms.begin(), ms.end());
    // With an even count this takes the upper middle: for 4 values, ms[2].
    t.median = ms[ms.size() / 2];
    // The index is rounded down and clamped to the last element: 10 values give index 9, 100
    // values give index 95.
    t.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    t.worst = ms.back();
    return t;
}

// Returning 0 lets Xlib carry on instead of ending the process.
int IgnoreXErrors(Display *, XErrorEvent *) {
    return 0;
}

Window FindByName(Display *display, Window under, const std::string &name, int depth) {
    char *title = nullptr;
    if (XFetchName(display, under, &title) && title) {
        const bool match = name == title;
        XFree(title);
        if (match)
            return under;
    }
    // Depth is 0 at `under`, and children are searched only at depths up to 3, so titles down to
    // depth 4 are checked. The search is depth-first and the first match wins.
    if (depth > 3)
        return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // Fails when the window has already gone; that branch counts as not found.
    if (!XQueryTree(display, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = FindByName(display, children[i], name, depth + 1);
    if (children)
        XFree(children);
    return found;
}

} // namespace lexora::e2e
