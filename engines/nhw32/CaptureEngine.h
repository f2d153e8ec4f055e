#pragma once
// The capture engine: a worker thread of its own that answers "what text is at this point" for
// the user-interface thread, which only ever hands over a request or takes the answer, never waits.

#include "AtspiConnection.h"
#include "OcrReader.h"
#include "ScreenTextReader.h"
#include "XGrab.h"
#include "XScreen.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace lexora::capture {

class CaptureEngine final {
  public:
    // Connects to the X display and the accessibility bus and starts the worker; null (and why)
    // without a display, or without both the bus and text recognition.
    static std::unique_ptr<CaptureEngine> Start(std::string &why);
    ~CaptureEngine();
    CaptureEngine(const CaptureEngine &) = delete;
    CaptureEngine &operator=(const CaptureEngine &) = delete;

    // Starts a look-up at (x, y); when it ends, `window` gets the signal. Drops the text held.
    void Capture(std::uint32_t window, int x, int y);
    // Abandons a pending look-up: no signal comes for it. The text held stays.
    void Stop();
    // Copies the text held, GBK, cut between characters to fit size bytes with the NUL.
    // Returns the number of bytes of text copied (0: none held, or no room for any).
    std::int32_t CopyText(char *buffer, std::int32_t size);

  private:
    struct Request {
        std::uint64_t generation;
        std::uint32_t window;
        int x, y;
    };
    using Clock = std::chrono::steady_clock;

    CaptureEngine(XScreen screen, std::unique_ptr<AtspiConnection> bus, std::unique_ptr<XGrab> grab,
                  std::unique_ptr<OcrReader> ocr);
    void Run();
    // The GBK text for a request; empty when there is none at the point.
    std::string LookUp(const Request &request);
    bool Reconnect();
    // Sets the desktop's accessibility switch (IsEnabled) when it is off.
    void SwitchOnAccessibility();
    // The line at the point read from the screen's pixels, where no application tells it.
    LineAtPoint ReadPixels(const WindowHit &window, int x, int y);
    // Whether a newer request waits (or the engine is ending).
    bool Superseded();

    // Worker-only.
    XScreen screen_;
    std::unique_ptr<AtspiConnection> bus_;
    std::unique_ptr<ScreenTextReader> reader_;
    std::unique_ptr<XGrab> grab_; // both null when text recognition is off
    std::unique_ptr<OcrReader> ocr_;
    Clock::time_point lastReconnect_{};
    bool accessibilityAsked_ = false; // the desktop's accessibility switch, checked once a start
    struct Remembered {
        std::uint32_t topLevel = 0;
        int x = 0, y = 0;
        std::string text;
        Clock::time_point at{};
    } last_;

    // Shared with the user-interface thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    std::optional<Request> pending_;
    bool watching_ = false;
    bool asked_ = false; // a capture was asked for since the engine started
    std::string held_;
    std::atomic<std::uint64_t> generation_{0};

    std::thread worker_;
};

} // namespace lexora::capture
