// The capture engine on a real X desktop: known text in GTK and Qt windows, the pointer moved
// there with XTest, the engine asked as the program asks it (capture, wait for the signal,
// stop, fetch the text).

// gtest first: Xlib's macros (None, Bool) clash with names in its headers.
#include <gtest/gtest.h>

#include "../ThreadCount.h"
#include "E2eSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using lexora::e2e::CharBox;
using lexora::e2e::EngineLibrary;
using lexora::e2e::Gbk;
using lexora::e2e::TargetApp;
using lexora::e2e::XClient;

namespace {

constexpr std::int32_t kCapture = NHW32_CAPTURE, kStop = NHW32_STOP;

const std::vector<std::string> kLines = {
    "Use e.g. TCP/IP over (NATO) links, R&D and Wi-Fi.",
    "NATO 北大西洋公约组织 \"quoted\"",
    "last: line here",
};

// Index, in characters, of `word` in line `line`, plus `into`.
int IndexOf(int line, const std::string &word, int into) {
    const std::string &text = kLines[static_cast<std::size_t>(line)];
    std::size_t bytes = text.find(word);
    EXPECT_NE(bytes, std::string::npos) << word;
    int characters = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++characters;
    return characters + into;
}

struct Target {
    const char *name;
    std::vector<std::string> command;
    int lines; // how many of kLines the widget shows
};

std::vector<std::string> WithLines(std::vector<std::string> command, int lines) {
    for (int i = 0; i < lines; ++i)
        command.push_back(kLines[static_cast<std::size_t>(i)]);
    return command;
}

std::vector<Target> Targets() {
    return {
        {"GtkTextView", WithLines({"/usr/bin/python3", LEXORA_GTK_TARGET, "--widget", "textview"}, 3), 3},
        {"GtkLabel", WithLines({"/usr/bin/python3", LEXORA_GTK_TARGET, "--widget", "label"}, 3), 3},
        {"GtkEntry", WithLines({"/usr/bin/python3", LEXORA_GTK_TARGET, "--widget", "entry"}, 1), 1},
        {"QtTextEdit", WithLines({LEXORA_QT_TARGET, "--widget", "textedit"}, 3), 3},
        // Qt 6.4 places every block of a plain text editor on its first block's row in what it
        // tells about character positions, so only a one-line text can be found there.
        {"QtPlainTextEdit", WithLines({LEXORA_QT_TARGET, "--widget", "plaintext"}, 1), 1},
        {"QtLineEdit", WithLines({LEXORA_QT_TARGET, "--widget", "lineedit"}, 1), 1},
    };
}

// One engine and one X client for the whole run, as in the program.
class Desktop {
  public:
    static Desktop &Get() {
        static Desktop desktop;
        return desktop;
    }
    EngineLibrary engine{LEXORA_NHW32_PATH};
    XClient x;
    Atom signal = 0;
    bool ready = false;

    // What the engine answers at (x, y): nullopt when no signal came.
    std::optional<std::string> Capture(int px, int py, std::int32_t size = 1025) {
        x.Drain();
        x.MovePointer(px, py);
        engine.setFlag(kCapture, x.Target(), px, py);
        auto message = x.WaitMessage(signal, 3s);
        engine.setFlag(kStop, 0, 0, 0);
        if (!message)
            return std::nullopt;
        EXPECT_EQ(message->format, 32);
        EXPECT_EQ(message->data.l[0], 0);
        std::vector<char> buffer(static_cast<std::size_t>(size) + 8, '\x7f');
        unsigned char info[16] = {};
        std::int32_t delivered = engine.getText(buffer.data(), size, info);
        std::string text(buffer.data());
        EXPECT_EQ(delivered != 0, !text.empty());
        EXPECT_LE(text.size() + 1, static_cast<std::size_t>(size));
        EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '\x7f') << "wrote past the size given";
        return text;
    }

  private:
    Desktop() {
        if (!engine.Loaded() || !x.Ok())
            return;
        signal = x.Intern(NHW32_SIGNAL_ATOM);
        ready = engine.set();
    }
};

std::string Text(const std::optional<std::string> &answer) {
    return answer.value_or("<no signal>");
}

// Starts the target and waits until its accessibility tree answers at the first word.
std::unique_ptr<TargetApp> StartTarget(const Target &target, std::string &why) {
    auto app = std::make_unique<TargetApp>(target.command, std::vector<std::string>{"QT_QPA_PLATFORM=xcb"});
    if (!app->Ready()) {
        why = app->Error();
        return nullptr;
    }
    const CharBox *first = app->Box(0, 1);
    if (!first) {
        why = "the target gave no character positions";
        return nullptr;
    }
    // An application registers on the accessibility bus shortly after it shows its window.
    for (int attempt = 0; attempt < 40; ++attempt) {
        if (!Desktop::Get().Capture(first->CenterX(), first->CenterY() + attempt % 2).value_or("").empty())
            return app;
        std::this_thread::sleep_for(100ms);
    }
    why = "the target's text never answered";
    return nullptr;
}

class CaptureTest : public ::testing::TestWithParam<Target> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Desktop::Get().engine.Loaded()) << Desktop::Get().engine.Error();
        ASSERT_TRUE(Desktop::Get().x.Ok()) << "no X display";
        ASSERT_TRUE(Desktop::Get().ready) << "SetNHW32 failed";
        std::string why;
        app = StartTarget(GetParam(), why);
        ASSERT_TRUE(app) << why;
    }
    std::unique_ptr<TargetApp> app;
};

struct Probe {
    int line;
    const char *word;
    int into;             // character of the word pointed at
    const char *expected; // UTF-8
};

TEST_P(CaptureTest, DeliversTheTokenAndTheRestOfItsLine) {
    const std::vector<Probe> probes = {
        {0, "e.g.", 2, "e.g. TCP/IP over (NATO) links, R&D and Wi-Fi."},
        {0, "TCP/IP", 3, "TCP/IP over (NATO) links, R&D and Wi-Fi."},
        {0, "(NATO)", 2, "NATO links, R&D and Wi-Fi."},
        {0, "(NATO)", 0, "NATO links, R&D and Wi-Fi."},
        {0, "links,", 2, "links R&D and Wi-Fi."},
        {0, "R&D", 1, "R&D and Wi-Fi."},
        {0, "Wi-Fi.", 2, "Wi-Fi."},
        {1, "NATO", 1, "NATO 北大西洋公约组织 \"quoted\""},
        {1, "\"quoted\"", 3, "quoted"},
        {2, "last:", 1, "last line here"},
    };
    for (const Probe &probe : probes) {
        if (probe.line >= GetParam().lines)
            continue;
        SCOPED_TRACE(std::string("pointing at ") + probe.word + " +" + std::to_string(probe.into));
        const CharBox *box = app->Box(probe.line, IndexOf(probe.line, probe.word, probe.into));
        ASSERT_TRUE(box);
        EXPECT_EQ(Text(Desktop::Get().Capture(box->CenterX(), box->CenterY())), Gbk(probe.expected));
    }
}

TEST_P(CaptureTest, AnswersNothingOffTheText) {
    const CharBox *blank = app->Box(0, IndexOf(0, " TCP", 0));
    ASSERT_TRUE(blank);
    EXPECT_EQ(Text(Desktop::Get().Capture(blank->CenterX(), blank->CenterY())), "") << "on a blank";

    const int lastLine = GetParam().lines - 1;
    const CharBox *last = &app->Boxes().back();
    ASSERT_EQ(last->line, lastLine);
    EXPECT_EQ(Text(Desktop::Get().Capture(last->x + last->width + 40, last->CenterY())), "")
        << "past the line's end";
}

INSTANTIATE_TEST_SUITE_P(Targets, CaptureTest, ::testing::ValuesIn(Targets()),
                         [](const auto &test) { return std::string(test.param.name); });

// What does not depend on the toolkit, against the GTK text view.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(Desktop::Get().ready) << "no engine, display or accessibility bus";
        std::string why;
        app = StartTarget(Targets()[0], why);
        ASSERT_TRUE(app) << why;
    }
    const CharBox &At(int line, const char *word, int into) {
        const CharBox *box = app->Box(line, IndexOf(line, word, into));
        EXPECT_TRUE(box);
        static const CharBox none;
        return box ? *box : none;
    }
    std::unique_ptr<TargetApp> app;
};

TEST_F(EngineTest, AnswersAgainAtTheSamePointAndMovesOn) {
    const CharBox &slash = At(0, "TCP/IP", 3);
    const std::string expected = Gbk("TCP/IP over (NATO) links, R&D and Wi-Fi.");
    EXPECT_EQ(Text(Desktop::Get().Capture(slash.CenterX(), slash.CenterY())), expected);
    EXPECT_EQ(Text(Desktop::Get().Capture(slash.CenterX(), slash.CenterY())), expected);
    const CharBox &d = At(0, "R&D", 2);
    EXPECT_EQ(Text(Desktop::Get().Capture(d.CenterX(), d.CenterY())), Gbk("R&D and Wi-Fi."));
}

TEST_F(EngineTest, CutsTheTextBetweenCharactersToTheSizeGiven) {
    const CharBox &nato = At(1, "NATO", 0);
    // "NATO " is 5 bytes, each Chinese character 2: 8 bytes hold "NATO 北" and its NUL; 7 must not
    // take half of "北".
    EXPECT_EQ(Text(Desktop::Get().Capture(nato.CenterX(), nato.CenterY(), 8)), Gbk("NATO 北"));
    EXPECT_EQ(Text(Desktop::Get().Capture(nato.CenterX() + 1, nato.CenterY(), 7)), "NATO ");
    EXPECT_EQ(Text(Desktop::Get().Capture(nato.CenterX(), nato.CenterY() + 1, 1)), "");
}

TEST_F(EngineTest, StopAbandonsTheLookUpAndAHungApplicationCostsOneTimeOut) {
    const CharBox &word = At(0, "links,", 1);
    ASSERT_EQ(kill(app->Pid(), SIGSTOP), 0);
    Desktop &d = Desktop::Get();

    // Capture then stop at once, while the engine waits on the stopped application: no signal.
    d.x.Drain();
    d.engine.setFlag(kCapture, d.x.Target(), word.CenterX(), word.CenterY());
    d.engine.setFlag(kStop, 0, 0, 0);
    EXPECT_FALSE(d.x.WaitMessage(d.signal, 800ms)) << "a signal came after the stop";
    char buffer[64] = "x";
    EXPECT_EQ(d.engine.getText(buffer, sizeof buffer, nullptr), 0);
    EXPECT_STREQ(buffer, "");

    // Not stopped: the capture ends instead of waiting on the application, with the word read
    // from the window's pixels.
    auto started = std::chrono::steady_clock::now();
    auto token = [](const std::string &text) { return text.substr(0, text.find(' ')); };
    EXPECT_EQ(token(Text(d.Capture(word.CenterX() + 1, word.CenterY()))), "links");
    EXPECT_EQ(token(Text(d.Capture(word.CenterX() + 2, word.CenterY()))), "links");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "the engine stalled on a hung application";

    ASSERT_EQ(kill(app->Pid(), SIGCONT), 0);
}

TEST_F(EngineTest, ACaptureWindowThatIsGoneEndsNothing) {
    Desktop &d = Desktop::Get();
    Window gone = d.x.NewWindow();
    XDestroyWindow(d.x.Dpy(), gone);
    XSync(d.x.Dpy(), False);
    const CharBox &word = At(0, "R&D", 0);
    d.engine.setFlag(kCapture, gone, word.CenterX(), word.CenterY());
    std::this_thread::sleep_for(300ms);
    d.engine.setFlag(kStop, 0, 0, 0);
    // Still here, and the engine still answers.
    const CharBox &other = At(0, "R&D", 2);
    EXPECT_EQ(Text(d.Capture(other.CenterX(), other.CenterY())), Gbk("R&D and Wi-Fi."));
}

TEST_F(EngineTest, ResetStopsEverythingAndSetStartsAgain) {
    Desktop &d = Desktop::Get();
    const int withEngine = ThreadCount();
    d.engine.reset();
    EXPECT_EQ(ThreadCount(), withEngine - 1) << "the worker thread is still there";
    d.engine.reset(); // twice is harmless
    char buffer[16] = "x";
    EXPECT_EQ(d.engine.getText(buffer, sizeof buffer, nullptr), 0);
    d.engine.setFlag(kCapture, d.x.Target(), 10, 10); // ignored while reset
    EXPECT_FALSE(d.x.WaitMessage(d.signal, 200ms));

    ASSERT_TRUE(d.engine.set());
    EXPECT_TRUE(d.engine.set()) << "a second SetNHW32 keeps the running engine";
    EXPECT_EQ(ThreadCount(), withEngine);
    const CharBox &word = At(0, "e.g.", 0);
    EXPECT_EQ(Text(d.Capture(word.CenterX(), word.CenterY())),
              Gbk("e.g. TCP/IP over (NATO) links, R&D and Wi-Fi."));
}

// The accessibility bus launcher's switches, as dbus-send prints them ("true"/"false"; empty when
// it does not answer).
std::string A11yProperty(const char *name) {
    const std::string command = std::string("dbus-send --session --print-reply=literal --dest=org.a11y.Bus "
                                            "/org/a11y/bus org.freedesktop.DBus.Properties.Get "
                                            "string:org.a11y.Status string:") +
                                name + " 2>/dev/null";
    std::string out;
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    if (out.find("true") != std::string::npos)
        return "true";
    if (out.find("false") != std::string::npos)
        return "false";
    return out;
}

TEST(AccessibilitySwitchTest, TheFirstCaptureSwitchesAccessibilityOnButNeverTheScreenReader) {
    Desktop &d = Desktop::Get();
    ASSERT_TRUE(d.ready);
    // A running engine may still be switching it on after an earlier test's first capture; a
    // reset waits for its worker.
    d.engine.reset();
    ASSERT_EQ(std::system("dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus "
                          "org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled "
                          "variant:boolean:false >/dev/null"),
              0);
    // Until the launcher reports the change.
    std::string before;
    for (int i = 0; i < 40 && (before = A11yProperty("IsEnabled")) != "false"; ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(before, "false");
    const std::string screenReader = A11yProperty("ScreenReaderEnabled");
    ASSERT_EQ(screenReader, "false");

    ASSERT_TRUE(d.engine.set());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(A11yProperty("IsEnabled"), "false") << "switched on before capture was";
    d.Capture(5, 5); // the desktop's corner: whatever is there
    std::string enabled;
    for (int i = 0; i < 40 && (enabled = A11yProperty("IsEnabled")) != "true"; ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(enabled, "true");
    EXPECT_EQ(A11yProperty("ScreenReaderEnabled"), "false");

    // Once switched on, it is left as it is.
    d.Capture(6, 5);
    EXPECT_EQ(A11yProperty("IsEnabled"), "true");
}

} // namespace
