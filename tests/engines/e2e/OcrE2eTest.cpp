// The capture engine reading pixels where no application tells the text: xterm, a picture in an
// image viewer, an application that hangs on the accessibility bus; and where it must not: a GTK
// window that answers, the program's own windows, a window too narrow for a word, a machine
// without the recogniser's data. The engine runs with its trace on (into a file); each
// recognition it makes is a trace line "ocr #N", which is how the tests count them.

// gtest first: Xlib's macros (None, Bool) clash with names in its headers.
#include <gtest/gtest.h>

#include "E2eSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using lexora::e2e::CharBox;
using lexora::e2e::EngineLibrary;
using lexora::e2e::FindByName;
using lexora::e2e::Gbk;
using lexora::e2e::IgnoreXErrors;
using lexora::e2e::Program;
using lexora::e2e::TargetApp;
using lexora::e2e::TraceFile;
using lexora::e2e::XClient;

namespace {

constexpr std::int32_t kCapture = NHW32_CAPTURE, kStop = NHW32_STOP;
// Holds words with dots, a slash, parentheses, an ampersand and a hyphen; the tests find each word
// by its index in this string.
const std::string kLine = "Use e.g. TCP/IP over (NATO) links, R&D and Wi-Fi.";

// One display connection, engine and trace file are shared by every test and built on the first
// Get. The engine is therefore loaded and set once, and a test that resets it must set it again
// before it ends.
class Desktop {
  public:
    static Desktop &Get() {
        static Desktop desktop;
        return desktop;
    }
    TraceFile trace{"ocr-e2e"};
    EngineLibrary engine{LEXORA_NHW32_PATH};
    // Capture asks through this pointer. The no-module test points it at another copy of the
    // engine for a while, and Back points it back.
    EngineLibrary *capturing = &engine; // the engine Capture asks
    XClient x;
    Atom signal = 0;
    // Stays false when the engine did not load, there is no display, or SetNHW32 failed;
    // OcrTest::SetUp stops each test then.
    bool ready = false;

    // Drains old signals, puts the pointer on the point, asks for a capture there into our target
    // window, and waits up to five seconds for the signal. Stop is sent whether or not a signal
    // came. With no signal the answer is nullopt; otherwise the text is fetched into a zeroed
    // 1025-byte buffer, so an empty answer reads as "".
    std::optional<std::string> Capture(int px, int py) {
        x.Drain();
        x.MovePointer(px, py);
        capturing->setFlag(kCapture, x.Target(), px, py);
        auto message = x.WaitMessage(signal, 5s);
        capturing->setFlag(kStop, 0, 0, 0);
        if (!message)
            return std::nullopt;
        char buffer[1025] = {};
        capturing->getText(buffer, sizeof buffer, nullptr);
        return std::string(buffer);
    }

  private:
    Desktop() {
        // The trace is switched on before the engine's set() below is called. The members, the
        // engine's library among them, are already built when this body runs.
        setenv("NHW32_TRACE", "1", 1);
        if (!engine.Loaded() || !x.Ok())
            return;
        signal = x.Intern(NHW32_SIGNAL_ATOM);
        ready = engine.set();
    }
};

// A missing signal becomes "<no signal>", which never equals an expected word or "".
std::string Text(const std::optional<std::string> &answer) {
    return answer.value_or("<no signal>");
}
// The word the program looks up: what comes before the first space.
std::string Token(const std::optional<std::string> &answer) {
    const std::string text = Text(answer);
    // With no space, find gives npos and substr keeps the whole text.
    return text.substr(0, text.find(' '));
}

// A top-level client window by its title, and where it is on the screen.
struct Placed {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

// Polls up to 100 times, 100 ms apart, for a viewable window with the title, and returns its size
// and its top-left corner translated to root coordinates. X errors are ignored because a window
// found by name may go away before it is queried.
std::optional<Placed> WaitForWindow(const std::string &name) {
    Display *d = Desktop::Get().x.Dpy();
    XSetErrorHandler(IgnoreXErrors);
    for (int attempt = 0; attempt < 100; ++attempt) {
        XSync(d, False);
        if (Window w = FindByName(d, DefaultRootWindow(d), name)) {
            XWindowAttributes attributes;
            Window child = 0;
            Placed placed;
            if (XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable &&
                XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &placed.x, &placed.y, &child)) {
                placed.window = w;
                placed.width = attributes.width;
                placed.height = attributes.height;
                return placed;
            }
        }
        std::this_thread::sleep_for(100ms);
    }
    return std::nullopt;
}

// Asks at the point until the answer's token is `token` (a window draws a moment after it maps),
// at most a few seconds; the last answer.
std::optional<std::string> CaptureWhenDrawn(int px, int py, const std::string &token) {
    std::optional<std::string> answer;
    for (int attempt = 0; attempt < 30; ++attempt) {
        // Alternates between px and px + 1 on successive attempts, for up to 30 tries with 150 ms
        // pauses.
        answer = Desktop::Get().Capture(px + attempt % 2, py);
        if (Token(answer) == token)
            break;
        std::this_thread::sleep_for(150ms);
    }
    return answer;
}

struct Probe {
    int x, y;
    std::string token;
};

// Reads "x y token" triples, with x and y relative to the picture's top-left corner; reading ends
// at the first entry that does not parse. A missing file gives no probes, which the size check in
// the viewer test catches.
std::vector<Probe> ProbesOf(const std::string &image) {
    std::vector<Probe> probes;
    std::ifstream in(std::string(LEXORA_TEST_IMAGES) + "/" + image + ".words");
    Probe p;
    while (in >> p.x >> p.y >> p.token)
        probes.push_back(p);
    return probes;
}

class OcrTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Desktop::Get().engine.Loaded()) << Desktop::Get().engine.Error();
        ASSERT_TRUE(Desktop::Get().ready) << "SetNHW32 failed";
        // Marks the trace position at the start, so the printout on failure and the recognition
        // count cover only this test's lines.
        mark_ = Desktop::Get().trace.Mark();
    }
    void TearDown() override {
        if (HasFailure())
            std::printf("engine trace of this test:\n%s\n", Desktop::Get().trace.Since(mark_).c_str());
    }
    // Counts the "ocr #N" lines since the test began.
    int RecognitionsSinceStart() const { return TraceFile::Recognitions(Desktop::Get().trace.Since(mark_)); }
    std::size_t mark_ = 0;
};

TEST_F(OcrTest, ReadsAbbreviationsInXterm) {
    const int columns = 60, border = 4;
    Program xterm({"xterm", "-T", "lexora-ocr-xterm", "-fa", "DejaVu Sans Mono", "-fs", "11", "-b",
                   std::to_string(border), "-geometry", std::to_string(columns) + "x3+40+60", "-e", "/bin/sh",
                   "-c", "printf '%s\\n' '" + kLine + "'; exec sleep 600"});
    ASSERT_GT(xterm.Pid(), 0);
    auto window = WaitForWindow("lexora-ocr-xterm");
    ASSERT_TRUE(window) << "xterm did not show";
    // Cell width and row height come from the window's inner size. For a window 608 pixels wide,
    // (608 - 8) / 60 = 10 pixels per cell.
    const int cell = (window->width - 2 * border) / columns, row = (window->height - 2 * border) / 3;
    // Gives the screen point at the middle of the cell `into` characters into `word`, on the first
    // row. "TCP/IP" starts at index 9, so at("TCP/IP", 2) is column 11; with 10-pixel cells, x =
    // window x + 4 + 110 + 5.
    auto at = [&](const std::string &word, int into) {
        const int column = static_cast<int>(kLine.find(word)) + into;
        return std::pair{window->x + border + column * cell + cell / 2, window->y + border + row / 2};
    };
    auto [firstX, firstY] = at("TCP/IP", 2);
    // The answer runs from the word under the pointer to the end of the line; only its first 11
    // characters are checked.
    EXPECT_EQ(Text(CaptureWhenDrawn(firstX, firstY, "TCP/IP")).substr(0, 11), "TCP/IP over");
    const struct {
        const char *word;
        int into;
        const char *token;
    } probes[] = {{"e.g.", 1, "e.g."}, {"(NATO)", 2, "NATO"}, {"R&D", 1, "R&D"}, {"Wi-Fi.", 3, "Wi-Fi."}};
    for (const auto &probe : probes) {
        auto [px, py] = at(probe.word, probe.into);
        EXPECT_EQ(Token(Desktop::Get().Capture(px, py)), probe.token) << "at " << probe.word;
    }
    EXPECT_GE(RecognitionsSinceStart(), 1);
    // Between two words, and below the text: nothing.
    auto [blankX, blankY] = at(" TCP", 0);
    // at(" TCP", 0) is the cell of the space before TCP. Two rows down is the third row, which
    // stays empty because the shell prints one line and then sleeps.
    EXPECT_EQ(Text(Desktop::Get().Capture(blankX, blankY)), "");
    EXPECT_EQ(Text(Desktop::Get().Capture(firstX, firstY + 2 * row)), "");
}

TEST_F(OcrTest, ReadsPicturesOfTextInAnImageViewer) {
    // One picture at the screen's corner (the band is cut there), one light on dark further in.
    for (const auto &[image, position] : {std::pair{std::string("sans-14"), std::string("+0+0")},
                                          std::pair{std::string("mono-16-dark"), std::string("+300+420")}}) {
        SCOPED_TRACE(image);
        const std::string title = "lexora-ocr-" + image;
        Program viewer({"display", "-title", title, "-geometry", position,
                        std::string(LEXORA_TEST_IMAGES) + "/" + image + ".png"});
        ASSERT_GT(viewer.Pid(), 0);
        auto window = WaitForWindow(title);
        ASSERT_TRUE(window) << "the viewer did not show " << image;
        const std::vector<Probe> probes = ProbesOf(image);
        // Each picture's .words file lists 12 probes. The first capture waits for the viewer to
        // draw; the rest ask once each.
        ASSERT_EQ(probes.size(), 12u);
        EXPECT_EQ(Token(CaptureWhenDrawn(window->x + probes[0].x, window->y + probes[0].y, probes[0].token)),
                  probes[0].token);
        for (const Probe &probe : probes)
            EXPECT_EQ(Token(Desktop::Get().Capture(window->x + probe.x, window->y + probe.y)), probe.token)
                << "at " << probe.x << "," << probe.y;
    }
}

TEST_F(OcrTest, AGtkWindowIsReadThroughAccessibilityWithoutRecognition) {
    TargetApp app({"/usr/bin/python3", LEXORA_GTK_TARGET, "--widget", "textview", kLine});
    ASSERT_TRUE(app.Ready()) << app.Error();
    // The index of "TCP/IP" plus 3 is its slash. Box gives that character's box, and its centre is
    // used directly as a screen point.
    const CharBox *slash = app.Box(0, static_cast<int>(kLine.find("TCP/IP")) + 3);
    ASSERT_TRUE(slash);
    // Wait until the application is on the bus and answers, then count from there.
    std::optional<std::string> answer;
    // Until the application answers on the bus, captures may give other text. The loop ends once
    // the answer is the line from TCP/IP on, in GBK, or after 40 tries.
    for (int attempt = 0; attempt < 40 && Text(answer) != Gbk(kLine.substr(kLine.find("TCP/IP")));
         ++attempt) {
        answer = Desktop::Get().Capture(slash->CenterX() + attempt % 2, slash->CenterY());
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(Text(answer), Gbk(kLine.substr(kLine.find("TCP/IP"))));
    // Marked only now, so recognitions made while the application was starting are not counted.
    const std::size_t mark = Desktop::Get().trace.Mark();
    // Every point from two pixels left of the slash's centre to one pixel right gives the same
    // text, all of it told by the bus.
    for (int dx : {-2, -1, 0, 1})
        EXPECT_EQ(Text(Desktop::Get().Capture(slash->CenterX() + dx, slash->CenterY())),
                  Gbk("TCP/IP over (NATO) links, R&D and Wi-Fi."));
    const CharBox *blank = app.Box(0, static_cast<int>(kLine.find(" TCP")));
    ASSERT_TRUE(blank);
    EXPECT_EQ(Text(Desktop::Get().Capture(blank->CenterX(), blank->CenterY())), "")
        << "a blank the application told";
    EXPECT_EQ(TraceFile::Recognitions(Desktop::Get().trace.Since(mark)), 0) << "recognised what the bus told";
}

TEST_F(OcrTest, AnApplicationThatHangsOnTheBusIsReadFromItsPixels) {
    TargetApp app({"/usr/bin/python3", LEXORA_GTK_TARGET, "--widget", "textview", kLine});
    ASSERT_TRUE(app.Ready()) << app.Error();
    // The index of "R&D" plus one is the ampersand.
    const CharBox *r = app.Box(0, static_cast<int>(kLine.find("R&D")) + 1);
    ASSERT_TRUE(r);
    std::optional<std::string> answer;
    for (int attempt = 0; attempt < 40 && Text(answer) != Gbk("R&D and Wi-Fi."); ++attempt) {
        answer = Desktop::Get().Capture(r->CenterX() + attempt % 2, r->CenterY());
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(Text(answer), Gbk("R&D and Wi-Fi.")) << "the application never answered";

    // SIGSTOP freezes the application: it stays mapped and drawn but can no longer answer on the
    // bus.
    ASSERT_EQ(kill(app.Pid(), SIGSTOP), 0);
    const std::size_t mark = Desktop::Get().trace.Mark();
    auto started = std::chrono::steady_clock::now();
    // Captures two pixels right of the ampersand's centre. The word must come back within two
    // seconds, and the recognition count below shows it was read from pixels.
    EXPECT_EQ(Token(Desktop::Get().Capture(r->CenterX() + 2, r->CenterY())), "R&D");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the engine waited on the hung application";
    // The application is known to hang now: the next capture goes to the pixels at once.
    const CharBox *nato = app.Box(0, static_cast<int>(kLine.find("NATO")) + 1);
    ASSERT_TRUE(nato);
    EXPECT_EQ(Token(Desktop::Get().Capture(nato->CenterX(), nato->CenterY())), "NATO");
    EXPECT_GE(TraceFile::Recognitions(Desktop::Get().trace.Since(mark)), 1);
    // Resumes the application before its TargetApp goes out of scope.
    ASSERT_EQ(kill(app.Pid(), SIGCONT), 0);
}

TEST_F(OcrTest, NeverReadsOurOwnWindowsNorWindowsTooNarrowForAWord) {
    Program viewer({"display", "-title", "lexora-ocr-own", "-geometry", "+200+200",
                    std::string(LEXORA_TEST_IMAGES) + "/sans-14.png"});
    auto window = WaitForWindow("lexora-ocr-own");
    ASSERT_TRUE(window);
    // Takes the second probe of sans-14; CaptureWhenDrawn confirms the word is read before
    // anything is put over the line.
    const Probe probe = ProbesOf("sans-14").at(1);
    ASSERT_EQ(Token(CaptureWhenDrawn(window->x + probe.x, window->y + probe.y, probe.token)), probe.token);

    // One of our own windows over the rest of the line, showing text of its own: not read.
    Display *d = Desktop::Get().x.Dpy();
    // Xlib passes format-32 property data as C longs, so the pid is held in a long.
    const long self = getpid();
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = WhitePixel(d, DefaultScreen(d));
    // Creates a window 150 by 24 pixels, from 40 pixels right of the probe and 12 above it, so it
    // covers the line at the probe's height. override_redirect keeps the window manager from
    // moving or framing it.
    Window own = XCreateWindow(d, DefaultRootWindow(d), window->x + probe.x + 40, window->y + probe.y - 12,
                               150, 24, 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel, &attributes);
    XChangeProperty(d, own, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&self), 1);
    XMapRaised(d, own);
    XSync(d, False);
    std::this_thread::sleep_for(100ms);
    GC gc = XCreateGC(d, own, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
    // Draws with the baseline at 17 in the 24-pixel window. Drawing waits until the window is
    // mapped and has had a moment to appear, since drawing to an unmapped window is lost.
    XDrawString(d, own, gc, 4, 17, "OWN WORDS HERE", 14);
    XFreeGC(d, gc);
    XSync(d, False);
    std::this_thread::sleep_for(100ms);
    // Captures one pixel left of the probe: the word there must still be read, with nothing from
    // the window beside it that carries our pid.
    const std::string besideOurs = Text(Desktop::Get().Capture(window->x + probe.x - 1, window->y + probe.y));
    EXPECT_EQ(Token(besideOurs), probe.token);
    EXPECT_EQ(besideOurs.find("OWN"), std::string::npos) << besideOurs;
    EXPECT_EQ(besideOurs.find("WORDS"), std::string::npos) << besideOurs;
    XDestroyWindow(d, own);
    XSync(d, False);

    // The viewer's window, now said to be ours: never captured.
    XChangeProperty(d, window->window, pidAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&self), 1);
    XSync(d, False);
    // Marked here, so the count at the end covers both the capture over the viewer that now
    // carries our pid and the one over the thin window.
    const std::size_t mark = Desktop::Get().trace.Mark();
    // An answer of "" rather than the word shows the viewer's window was left alone.
    EXPECT_EQ(Text(Desktop::Get().Capture(window->x + probe.x + 2, window->y + probe.y)), "");

    // A window one pixel wide (not ours, exposing nothing).
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    // Creates a window one pixel wide and 200 high at x 600; the capture at (600, 200) falls at
    // its middle. override_redirect is still set in the attributes reused from above.
    Window thin = XCreateWindow(d, DefaultRootWindow(d), 600, 100, 1, 200, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(d, thin);
    XSync(d, False);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Text(Desktop::Get().Capture(600, 200)), "");
    XDestroyWindow(d, thin);
    XSync(d, False);
    EXPECT_EQ(TraceFile::Recognitions(Desktop::Get().trace.Since(mark)), 0);
}

TEST_F(OcrTest, WithoutTheRecognisersDataTheEngineSaysSoAndReadsAccessibleTextOnly) {
    Program viewer({"display", "-title", "lexora-ocr-nodata", "-geometry", "+560+480",
                    std::string(LEXORA_TEST_IMAGES) + "/sans-14.png"});
    auto window = WaitForWindow("lexora-ocr-nodata");
    ASSERT_TRUE(window);
    const Probe probe = ProbesOf("sans-14").at(1);
    ASSERT_EQ(Token(CaptureWhenDrawn(window->x + probe.x, window->y + probe.y, probe.token)), probe.token)
        << "with its data the engine reads the picture";

    EngineLibrary &engine = Desktop::Get().engine;
    // Creates an empty folder, given as TESSDATA_PREFIX, so the recogniser's data is missing while
    // the engine is set.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "lexora-ocr-e2e-no-data";
    std::filesystem::create_directories(empty);
    // The engine is reset and set again while TESSDATA_PREFIX points at the empty folder. The
    // variable is removed right after set, so only this start sees it.
    engine.reset();
    setenv("TESSDATA_PREFIX", empty.c_str(), 1);
    const std::size_t mark = Desktop::Get().trace.Mark();
    const bool started = engine.set();
    unsetenv("TESSDATA_PREFIX");
    EXPECT_TRUE(started) << "the accessibility path alone is enough to start";
    const std::string said = Desktop::Get().trace.Since(mark);
    // The trace must name the folder that lacked eng.traineddata.
    EXPECT_NE(said.find("nhw32: text recognition off: no eng.traineddata in " + empty.string()),
              std::string::npos)
        << said;

    // Over the picture that was read before, the answer is now empty.
    EXPECT_EQ(Text(Desktop::Get().Capture(window->x + probe.x + 1, window->y + probe.y)), "");
    TargetApp app({"/usr/bin/python3", LEXORA_GTK_TARGET, "--widget", "label", kLine});
    ASSERT_TRUE(app.Ready()) << app.Error();
    // Takes the R of "R&D" in a label widget, whose text comes through accessibility.
    const CharBox *d = app.Box(0, static_cast<int>(kLine.find("R&D")));
    ASSERT_TRUE(d);
    std::optional<std::string> answer;
    for (int attempt = 0; attempt < 40 && Text(answer) != Gbk("R&D and Wi-Fi."); ++attempt) {
        answer = Desktop::Get().Capture(d->CenterX() + attempt % 2, d->CenterY());
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(Text(answer), Gbk("R&D and Wi-Fi.")) << "accessible text is still read";
    EXPECT_EQ(TraceFile::Recognitions(Desktop::Get().trace.Since(mark)), 0);

    // Resets and sets the engine again without TESSDATA_PREFIX, so later tests have the
    // recogniser's data back.
    engine.reset();
    ASSERT_TRUE(engine.set());
    std::filesystem::remove(empty);
}

// The recogniser's data is a good part of the program's memory: an engine that is never asked for a word
// never loads it; once asked, it loads it while idle.
TEST_F(OcrTest, TheRecogniserIsLoadedOnlyOnceCaptureIsUsed) {
    Desktop &desktop = Desktop::Get();
    desktop.engine.reset();
    const std::size_t mark = desktop.trace.Mark();
    // Updates ready, so later tests see whether this restart worked.
    desktop.ready = desktop.engine.set();
    ASSERT_TRUE(desktop.ready) << "SetNHW32 failed";
    std::this_thread::sleep_for(1600ms); // three idle ticks
    EXPECT_EQ(desktop.trace.Since(mark).find("ocr: recogniser loaded"), std::string::npos)
        << desktop.trace.Since(mark);
    // Asks for a capture at (1, 1) and stops at once, without waiting for a signal: only the
    // asking matters here.
    desktop.engine.setFlag(kCapture, desktop.x.Target(), 1, 1);
    desktop.engine.setFlag(kStop, 0, 0, 0);
    bool loaded = false;
    // Polls the trace up to 50 times, 100 ms apart.
    for (int attempt = 0; attempt < 50 && !loaded; ++attempt) {
        std::this_thread::sleep_for(100ms);
        loaded = desktop.trace.Since(mark).find("ocr: recogniser loaded") != std::string::npos;
    }
    EXPECT_TRUE(loaded) << desktop.trace.Since(mark);
}

TEST_F(OcrTest, WithoutTheRecogniserModuleTheEngineSaysSoOnceAndReadsAccessibleText) {
    Program viewer({"display", "-title", "lexora-ocr-nomodule", "-geometry", "+560+480",
                    std::string(LEXORA_TEST_IMAGES) + "/sans-14.png"});
    auto window = WaitForWindow("lexora-ocr-nomodule");
    ASSERT_TRUE(window);
    const Probe probe = ProbesOf("sans-14").at(1);
    ASSERT_EQ(Token(CaptureWhenDrawn(window->x + probe.x, window->y + probe.y, probe.token)), probe.token)
        << "with its module beside it the engine reads the picture";
    TargetApp app({"/usr/bin/python3", LEXORA_GTK_TARGET, "--widget", "label", kLine});
    ASSERT_TRUE(app.Ready()) << app.Error();
    const CharBox *d = app.Box(0, static_cast<int>(kLine.find("R&D")));
    ASSERT_TRUE(d);

    // The engine's file alone in a folder: the recogniser module is looked for beside it.
    namespace fs = std::filesystem;
    // Copies the engine alone into a fresh folder, so no libnhw32_ocr.so lies beside it.
    const fs::path folder = fs::temp_directory_path() / "lexora-ocr-e2e-no-module";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path module = folder / "libnhw32_ocr.so";
    fs::copy_file(LEXORA_NHW32_PATH, folder / "libnhw32.so");
    Desktop &desktop = Desktop::Get();
    // Resets the shared engine so that only the copy is set while the cases run; Back sets the
    // shared engine again.
    desktop.engine.reset();
    {
        EngineLibrary alone((folder / "libnhw32.so").string());
        ASSERT_TRUE(alone.Loaded()) << alone.Error();
        desktop.capturing = &alone;
        struct Back { // to the engine of the other tests, however this part ends
            Desktop &desktop;
            EngineLibrary &alone;
            // Runs on any exit from the block, including an ASSERT that returns early. It resets
            // the copy, sends Capture back to the shared engine, and records in ready whether that
            // engine's set succeeded, which is checked after the block.
            ~Back() {
                alone.reset();
                desktop.capturing = &desktop.engine;
                desktop.ready = desktop.engine.set();
            }
        } back{desktop, alone};
        // The cases run in order, and each builds on the state the last one left: nothing at the
        // module path, then a FIFO made there, then the FIFO replaced by a text file.
        const struct {
            const char *name;
            std::function<bool()> make;
            std::string said;
        } cases[] = {
            {"absent", [] { return true; }, "no recogniser module " + module.string()},
            {"a FIFO", [&] { return mkfifo(module.c_str(), 0600) == 0; },
             "the recogniser module " + module.string() + " is not a regular file"},
            {"not a shared object",
             [&] {
                 // Removes the FIFO from the case before, then writes a regular file that is not a
                 // shared object.
                 fs::remove(module);
                 std::ofstream(module) << "not a shared object";
                 return fs::is_regular_file(module);
             },
             "the recogniser module did not load: "},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(c.make());
            const std::size_t mark = desktop.trace.Mark();
            // The copy must still start without its module.
            ASSERT_TRUE(alone.set()) << "the accessibility path alone is enough to start";
            // Over the picture: the module is looked for (at once, or already while idle), found
            // wanting, and nothing is read, now or later.
            for (int dx : {1, 2})
                EXPECT_EQ(Text(desktop.Capture(window->x + probe.x + dx, window->y + probe.y)), "");
            // Accessible text from the GTK label is still read; the pause is skipped once the
            // answer is right.
            std::optional<std::string> answer;
            for (int attempt = 0; attempt < 40 && Text(answer) != Gbk("R&D and Wi-Fi."); ++attempt) {
                answer = desktop.Capture(d->CenterX() + attempt % 2, d->CenterY());
                if (Text(answer) != Gbk("R&D and Wi-Fi."))
                    std::this_thread::sleep_for(100ms);
            }
            EXPECT_EQ(Text(answer), Gbk("R&D and Wi-Fi.")) << "accessible text is still read";
            // A third try over the picture, made after the others, shows that nothing is read
            // later either.
            EXPECT_EQ(Text(desktop.Capture(window->x + probe.x + 3, window->y + probe.y)), "");
            const std::string said = desktop.trace.Since(mark);
            // The "off" line must appear exactly once since the mark, followed at once by the
            // case's text. For the shared-object case that text is only a prefix, with the
            // loader's own message after it.
            const std::string off = "nhw32: text recognition off: ";
            const std::size_t first = said.find(off);
            ASSERT_NE(first, std::string::npos) << said;
            EXPECT_EQ(said.find(off, first + 1), std::string::npos) << "said more than once:\n" << said;
            EXPECT_EQ(said.compare(first + off.size(), c.said.size(), c.said), 0) << said;
            EXPECT_EQ(TraceFile::Recognitions(said), 0);
            // Resets the copy, so the next case starts it afresh and it says its message again.
            alone.reset();
        }
    }
    // Back has run by now, and ready holds its result.
    ASSERT_TRUE(desktop.ready) << "SetNHW32 failed";
    // With the copy's folder gone, the shared engine, which sits beside its module, must read the
    // picture again.
    fs::remove_all(folder);
    // The engine beside its module reads pictures again.
    EXPECT_EQ(Token(CaptureWhenDrawn(window->x + probe.x, window->y + probe.y, probe.token)), probe.token);
}

} // namespace
