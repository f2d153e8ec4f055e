/*
 * Drives the screen-capture binding against fake engine libraries chosen by behaviour name. Each
 * test points the binding at one library with SetEngineLibraryPath, starts it with InitGetWord,
 * and checks three things: the messages sent to the reporter, the engine's own call log, and the
 * WM_GETWORD events counted by Receiver. EngineLog opens the same library a second time, so that
 * its fake_calls log can still be read after the binding drops its own handle. The Binding fixture
 * installs the reporter in SetUp and, in TearDown, shuts the binding down and clears both the
 * reporter and the path. CaptureStrip is tested on its own, as a function of class name, control
 * edges and pointer x.
 */
#include "GetWord/GetWord.h"
#include "fake_engine.h"
#include "text/GbkText.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

using namespace lexora::getword;

namespace {

// Counts the WM_GETWORD events it receives.
class Receiver final : public QObject {
  public:
    int received = 0;
    // Only the capture event is consumed and counted; every other event goes to QObject as usual.
    bool event(QEvent *e) override {
        if (e->type() == GetWordEventType()) {
            ++received;
            return true;
        }
        return QObject::event(e);
    }
};

QString Engine(const char *behaviour) {
    // For example, "once" names libfake_nhw32_once.so in the build's fake-engine directory.
    return QString(LEXORA_FAKE_ENGINES) + "/libfake_nhw32_" + behaviour + ".so";
}

// Holds a handle of its own on a test engine, so its call log can be read after the binding let go.
class EngineLog {
  public:
    explicit EngineLog(const char *behaviour) {
        // dlopen on a library that is already loaded returns the same copy and raises its
        // reference count, so this handle shares the binding's call log and keeps it alive.
        handle_ = dlopen(Engine(behaviour).toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) {
            calls_ = reinterpret_cast<FakeCallsFn>(dlsym(handle_, "fake_calls"));
            // Clearing the log here means calls left over from an earlier case or test cannot
            // satisfy this case's checks.
            auto clear = reinterpret_cast<void (*)()>(dlsym(handle_, "fake_clear_calls"));
            if (clear)
                clear();
        }
    }
    ~EngineLog() {
        if (handle_)
            dlclose(handle_);
    }
    std::string Calls() const {
        // The buffer is zero-filled, so Calls returns an empty string when the library or its
        // fake_calls symbol was not found.
        char buffer[4096] = {};
        if (calls_)
            calls_(buffer, sizeof buffer);
        return buffer;
    }

  private:
    void *handle_ = nullptr;
    FakeCallsFn calls_ = nullptr;
};

class Binding : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageReporter(
            [this](const QString &caption, const QString &text) { messages << caption + "|" + text; });
    }
    void TearDown() override {
        DoneGetWord();
        SetMessageReporter({});
        SetEngineLibraryPath({});
    }
    unsigned long Init(const char *behaviour) {
        SetEngineLibraryPath(Engine(behaviour));
        // Capture events for every test are posted to the fixture's receiver.
        return InitGetWord(1, &receiver);
    }
    // Starts one capture and waits long enough for every route (signal, time-out, a late signal).
    void CaptureAndSettle() {
        // Filling the buffer with NUL first means text left from a previous capture cannot pass
        // for this one's.
        FillGetWordBuffer('\0');
        StartGetWord(QPoint(300, 300));
        // 400 ms is long enough for the signalled fetch, the time-out fetch and a late second
        // signal to have happened.
        QTest::qWait(400);
    }
    Receiver receiver;
    QStringList messages;
};

} // namespace

// A missing entry point fails before SetNHW32 is ever called; when SetNHW32 fails, ResetNHW32 is
// still called. In every case the start returns 0 and exactly one message is reported.
TEST_F(Binding, EachFailureHasItsMessageAndUnloadsTheEngine) {
    struct Case {
        const char *behaviour;
        const char *message;
        bool setCalled, resetCalled;
    } cases[] = {
        {"missing_setflag", "信息|装载屏幕取词动态链接库函数: BL_SetFlag32失败!", false, false},
        {"missing_gettext", "信息|装载屏幕取词动态链接库函数: BL_GetText32失败!", false, false},
        {"missing_set", "信息|装载屏幕取词动态链接库函数: SetNHW32失败!", false, false},
        {"missing_reset", "信息|装载屏幕取词动态链接库函数: ResetNHW32失败!", false, false},
        {"set_fails", "信息|无法设置屏幕取词!", true, true},
    };
    for (const auto &c : cases) {
        messages.clear();
        EngineLog log(c.behaviour);
        EXPECT_EQ(Init(c.behaviour), 0u) << c.behaviour;
        EXPECT_EQ(messages, QStringList{c.message}) << c.behaviour;
        EXPECT_EQ(log.Calls().find("SetNHW32;") != std::string::npos, c.setCalled) << c.behaviour;
        EXPECT_EQ(log.Calls().find("ResetNHW32;") != std::string::npos, c.resetCalled) << c.behaviour;
        EXPECT_EQ(LoadedEntryPoints().BL_SetFlag32, nullptr);
        // Shutting down after a failed start calls nothing of the unloaded engine.
        const std::string before = log.Calls();
        DoneGetWord();
        // Calling DoneGetWord twice after a failed start must add nothing to the engine's log.
        DoneGetWord();
        EXPECT_EQ(log.Calls(), before) << c.behaviour;
    }
    messages.clear();
    EXPECT_EQ(Init("no_such_engine"), 0u);
    EXPECT_EQ(messages, QStringList{"警告|装载动态链接库失败"});
    // A FIFO in the library's place is not loaded (dlopen would wait on it for ever).
    messages.clear();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("libnhw32.so");
    // A FIFO makes a blocking open wait for a writer, so the binding has to reject it before
    // passing it to dlopen.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    SetEngineLibraryPath(fifo);
    EXPECT_EQ(InitGetWord(1, &receiver), 0u);
    EXPECT_EQ(messages, QStringList{"警告|装载动态链接库失败"});
}

// The fetch arguments tell which route ended the capture: 1025 for the engine's signal, 1024 for
// the time-out. With "nonzero" no fetch happens at all.
TEST_F(Binding, EveryCaptureEndsWithExactlyOneMessage) {
    struct Case {
        const char *behaviour;
        const char *fetch; // the fetch the binding makes: by signal 1025, by time-out 1024, none
    } cases[] = {
        {"once", "BL_GetText32(1025)"},
        {"twice", "BL_GetText32(1025)"},
        {"silent", "BL_GetText32(1024)"},
        {"late", "BL_GetText32(1024)"},
        {"nonzero", nullptr},
    };
    for (const auto &c : cases) {
        EngineLog log(c.behaviour);
        ASSERT_NE(Init(c.behaviour), 0u) << c.behaviour;
        receiver.received = 0;
        CaptureAndSettle();
        // Even the "twice" and "late" engines, which signal more than once or after the time-out,
        // must yield exactly one event.
        EXPECT_EQ(receiver.received, 1) << c.behaviour << ": " << log.Calls();
        EXPECT_FALSE(IsCapturing());
        const std::string calls = log.Calls();
        EXPECT_NE(calls.find("BL_SetFlag32(" + std::to_string(NHW32_CAPTURE) + ","), std::string::npos)
            << c.behaviour;
        EXPECT_NE(calls.find("BL_SetFlag32(" + std::to_string(NHW32_STOP) + ",0,0,0)"), std::string::npos)
            << c.behaviour;
        if (c.fetch)
            EXPECT_NE(calls.find(c.fetch), std::string::npos) << c.behaviour << ": " << calls;
        else
            EXPECT_EQ(calls.find("BL_GetText32"), std::string::npos) << c.behaviour << ": " << calls;
        // A second capture works the same way.
        CaptureAndSettle();
        EXPECT_EQ(receiver.received, 2) << c.behaviour;
        DoneGetWord();
        // Shutting the binding down calls ResetNHW32 before the engine is unloaded.
        EXPECT_NE(log.Calls().find("ResetNHW32;"), std::string::npos);
    }
}

TEST_F(Binding, TextIsGbkAndNeverOverrunsTheBuffer) {
    ASSERT_NE(Init("once"), 0u);
    CaptureAndSettle();
    // The buffer holds the engine's bytes in GBK; converting them to UTF-8 must give the fake's
    // text.
    EXPECT_EQ(lexora::text::Utf8FromGbk(GetWordBuffer()), FAKE_TEXT);
    DoneGetWord();
    ASSERT_NE(Init("long_text"), 0u);
    // Pre-filling with 'X' means a missing terminator would show up as an unbroken run of X's.
    FillGetWordBuffer('X');
    StartGetWord(QPoint(300, 300));
    QTest::qWait(300);
    // strnlen is bounded by the buffer size, so the check itself cannot read past the buffer; a
    // length below the size proves there is a terminator inside.
    const std::size_t length = strnlen(GetWordBuffer(), kGetWordBufferSize);
    EXPECT_LT(length, std::size_t{kGetWordBufferSize});
    EXPECT_EQ(std::string(GetWordBuffer(), 4), "LONG");
    DoneGetWord();
    ASSERT_NE(Init("non_gbk"), 0u);
    CaptureAndSettle();
    EXPECT_STREQ(GetWordBuffer(), FAKE_NON_GBK_AS_GBK);
}

// In the edit-like rows the second field is right − left − 8 (600 − 100 − 8 = 492), and the first
// is the larger of left − 4 and x − 200 (250 for left 100, 296 for left 300). The lower-case
// "edit" and "XTerm" give {x, 1}, while " tty\t" with its surrounding whitespace counts as
// edit-like.
TEST(CaptureStrip, EditLikeClassesSpanTheControl) {
    struct Case {
        const char *cls;
        int left, right, x;
        Strip strip;
    } cases[] = {
        {"Edit", 100, 600, 450, {250, 492}},   {"Edit", 300, 600, 450, {296, 292}},
        {"edit", 100, 600, 450, {450, 1}},     {"XTerm", 100, 600, 450, {450, 1}},
        {" tty\t", 100, 600, 450, {250, 492}}, {"RichEdit20W", 0, 100, 50, {-4, 92}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CaptureStrip(c.cls, c.left, c.right, c.x), c.strip) << c.cls << " " << c.x;
}
