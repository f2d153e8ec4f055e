// The mouse hook on a real X desktop: pointer moves made with XTest (and a warp, which makes no
// raw motion) come back as reports to a window of ours. Linked at load time, as the program does.

// gtest first: Xlib's macros (None, Bool) clash with names in its headers.
#include <gtest/gtest.h>

#include "E2eSupport.h"
#include "MHook_GetPos.h"

#include <thread>

using namespace std::chrono_literals;
using lexora::e2e::XClient;

namespace {

class HookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(x.Ok()) << "no X display";
        report = x.Intern(MHOOK_MESSAGE_ATOM);
    }
    void TearDown() override { uninstallhook(); }

    // Waits for the report of (px, py); reports of other points on the way, and rests, are skipped.
    bool ReportArrives(int px, int py, std::chrono::milliseconds timeout = 2000ms) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto message = x.WaitMessage(report, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     deadline - std::chrono::steady_clock::now()));
            if (!message)
                return false;
            EXPECT_EQ(message->format, 32);
            if (message->data.l[0] == MHOOK_MOUSEREST)
                continue;
            EXPECT_EQ(message->data.l[0], MHOOK_MOUSEMOVE);
            if (message->data.l[1] == px && message->data.l[2] == py)
                return true;
        }
        return false;
    }

    XClient x;
    Atom report = 0;
};

TEST_F(HookTest, ReportsEveryMoveWithItsScreenPosition) {
    x.MovePointer(5, 5);
    installhook(x.Target(), 0);
    for (auto [px, py] : {std::pair{100, 200}, {101, 200}, {640, 10}, {0, 767}}) {
        x.MovePointer(px, py);
        EXPECT_TRUE(ReportArrives(px, py)) << px << "," << py;
    }
}

TEST_F(HookTest, ReportsAWarpToo) {
    installhook(x.Target(), 0);
    x.WarpPointer(333, 444);
    EXPECT_TRUE(ReportArrives(333, 444));
}

// After a move, the pointer staying put for a tenth of a second is reported once, with its place;
// moving on (by XTest or by a warp) and stopping again gives the next one.
TEST_F(HookTest, ReportsARestOncePerRest) {
    x.MovePointer(5, 5);
    installhook(x.Target(), 0);
    auto restAfterMove = [this](int px, int py) {
        auto moved = std::chrono::steady_clock::now();
        for (;;) {
            auto message = x.WaitMessage(report, 2000ms);
            if (!message)
                return false;
            if (message->data.l[0] == MHOOK_MOUSEMOVE) {
                if (message->data.l[1] == px && message->data.l[2] == py)
                    moved = std::chrono::steady_clock::now();
                continue;
            }
            EXPECT_EQ(message->data.l[0], MHOOK_MOUSEREST);
            EXPECT_EQ(message->data.l[1], px);
            EXPECT_EQ(message->data.l[2], py);
            EXPECT_GE(std::chrono::steady_clock::now() - moved,
                      std::chrono::milliseconds(MHOOK_REST_MS - 10));
            return true;
        }
    };
    // The hook's thread takes its first look at the pointer when it has started: a move made before
    // that is where the pointer already was, not a move. Wait until a move is seen, and its rest.
    for (int tries = 0;; ++tries) {
        ASSERT_LT(tries, 20) << "the hook reports no move";
        x.MovePointer(6 + tries, 5);
        if (restAfterMove(6 + tries, 5))
            break;
    }
    x.MovePointer(200, 300);
    EXPECT_TRUE(restAfterMove(200, 300));
    EXPECT_FALSE(x.WaitMessage(report, 500ms)) << "a second report while the pointer rests";
    x.WarpPointer(260, 300);
    EXPECT_TRUE(restAfterMove(260, 300));
}

TEST_F(HookTest, ReportsNothingOnceUninstalledAndWorksWhenInstalledAgain) {
    uninstallhook(); // not installed: harmless
    installhook(x.Target(), 0);
    x.MovePointer(50, 60);
    EXPECT_TRUE(ReportArrives(50, 60));
    uninstallhook();
    uninstallhook();
    x.Drain();
    x.MovePointer(70, 80);
    EXPECT_FALSE(x.WaitMessage(report, 400ms)) << "a report after uninstallhook";

    installhook(x.Target(), 0);
    x.MovePointer(90, 100);
    EXPECT_TRUE(ReportArrives(90, 100));
}

TEST_F(HookTest, ATargetWindowDestroyedMidWayEndsNothing) {
    Window doomed = x.NewWindow();
    installhook(doomed, 0);
    x.MovePointer(10, 20);
    EXPECT_TRUE(ReportArrives(10, 20));
    XDestroyWindow(x.Dpy(), doomed);
    XSync(x.Dpy(), False);
    for (int i = 0; i < 20; ++i)
        x.MovePointer(30 + i, 40);
    x.WarpPointer(300, 400);
    std::this_thread::sleep_for(300ms);
    // Still running (the default Xlib error handler would have ended the process by now).
    installhook(x.Target(), 0); // replaces the hook on the gone window
    x.MovePointer(111, 222);
    EXPECT_TRUE(ReportArrives(111, 222));
}

} // namespace
