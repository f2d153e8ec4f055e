#include "CaptureEngine.h"

#include "AccessibilityStatus.h"
#include "CaptureText.h"
#include "Trace.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <unistd.h>

namespace lexora::capture {
namespace {

// Answers for the same window and point within this time come from memory: a pointer at rest
// is asked about again and again.
constexpr auto kRememberFor = std::chrono::milliseconds(1500);
// Each accessibility call waits at most this long for an application.
constexpr int kCallTimeoutMs = 200;
// Connecting and the first question to the registry (which the bus may have to start) may take longer.
constexpr int kConnectTimeoutMs = 2000;
constexpr auto kReconnectPause = std::chrono::seconds(2);
// Reading and setting the desktop's accessibility switch on the session bus.
constexpr int kSwitchTimeoutMs = 500;

std::unique_ptr<AtspiConnection> ConnectBus(XScreen &screen, std::string &why) {
    std::unique_ptr<AtspiConnection> bus;
    // An address in the environment is the one to use, alone (the program puts there the bus it found
    // answering, or an address that fails at once when none did).
    if (const char *env = std::getenv("AT_SPI_BUS_ADDRESS"); env && *env) {
        bus = AtspiConnection::Open(env, kConnectTimeoutMs, why);
    } else {
        // The bus launcher leaves the address on the root window; the session bus knows it too.
        std::string address = screen.AccessibilityBusAddress();
        if (!address.empty())
            bus = AtspiConnection::Open(address, kConnectTimeoutMs, why);
        if (!bus)
            bus = AtspiConnection::Open({}, kConnectTimeoutMs, why);
    }
    if (bus)
        bus->SetTimeout(kCallTimeoutMs);
    return bus;
}

} // namespace

std::unique_ptr<CaptureEngine> CaptureEngine::Start(std::string &why) {
    std::optional<XScreen> screen = XScreen::Open(why);
    if (!screen)
        return nullptr;
    // Text recognition reads what applications do not expose; without it, accessible text only.
    std::string off;
    std::unique_ptr<OcrReader> ocr = OcrReader::Create(off);
    std::unique_ptr<XGrab> grab = ocr ? XGrab::Open(off) : nullptr;
    if (!grab) {
        ocr.reset();
        std::fprintf(stderr, "nhw32: text recognition off: %s; capture reads accessible text only\n",
                     off.c_str());
    }
    std::unique_ptr<AtspiConnection> bus = ConnectBus(*screen, why);
    if (!bus && !ocr)
        return nullptr;
    if (!bus)
        std::fprintf(stderr,
                     "nhw32: %s; capture reads text from the screen's pixels until the bus is there\n",
                     why.c_str());
    return std::unique_ptr<CaptureEngine>(
        new CaptureEngine(std::move(*screen), std::move(bus), std::move(grab), std::move(ocr)));
}

CaptureEngine::CaptureEngine(XScreen screen, std::unique_ptr<AtspiConnection> bus,
                             std::unique_ptr<XGrab> grab, std::unique_ptr<OcrReader> ocr)
    : screen_(std::move(screen)), bus_(std::move(bus)),
      reader_(bus_ ? std::make_unique<ScreenTextReader>(*bus_) : nullptr), grab_(std::move(grab)),
      ocr_(std::move(ocr)) {
    worker_ = std::thread([this] { Run(); });
}

CaptureEngine::~CaptureEngine() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        generation_.store(generation_.load() + 1); // a look-up under way ends at its next step
    }
    wake_.notify_all();
    worker_.join();
}

void CaptureEngine::Capture(std::uint32_t window, int x, int y) {
    {
        std::lock_guard lock(mutex_);
        std::uint64_t generation = generation_.load() + 1;
        generation_.store(generation);
        pending_ = Request{generation, window, x, y};
        watching_ = true;
        asked_ = true;
        held_.clear();
    }
    wake_.notify_one();
}

void CaptureEngine::Stop() {
    std::lock_guard lock(mutex_);
    generation_.store(generation_.load() + 1);
    pending_.reset();
    watching_ = false;
}

std::int32_t CaptureEngine::CopyText(char *buffer, std::int32_t size) {
    std::lock_guard lock(mutex_);
    return CopyOut(held_, buffer, size);
}

void CaptureEngine::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Wake now and then even when idle, to drop what the bus sent us meanwhile.
        wake_.wait_for(lock, std::chrono::milliseconds(500),
                       [this] { return quit_ || pending_.has_value(); });
        if (quit_)
            return;
        if (!pending_) {
            // The recogniser (its module and some 25 MB of data) is loaded while idle once capture is in
            // use, so that later captures need not wait for it; a program that never captures never loads it.
            const bool inUse = asked_;
            lock.unlock();
            if (bus_)
                bus_->DropUnsolicited();
            if (ocr_ && inUse)
                ocr_->Load();
            lock.lock();
            continue;
        }
        Request request = *pending_;
        pending_.reset();
        lock.unlock();
        std::string text;
        try {
            text = LookUp(request);
        } catch (const std::exception &) {
            text.clear(); // out of memory or a converter missing: nothing to show
        }
        lock.lock();
        // A stop or a newer capture that came meanwhile makes this answer stale: no signal.
        // The signal goes out under the lock, so that no stop can slip in between.
        if (request.generation == generation_.load() && watching_) {
            held_ = std::move(text);
            watching_ = false;
            screen_.SendSignal(request.window, 0);
        }
        if (!accessibilityAsked_) {
            // Capture is on: have applications that start from now on expose their text. After
            // the first answer, so that it does not wait for this.
            accessibilityAsked_ = true;
            lock.unlock();
            SwitchOnAccessibility();
            lock.lock();
        }
    }
}

void CaptureEngine::SwitchOnAccessibility() {
    std::string why;
    switch (SwitchAccessibilityOn(kSwitchTimeoutMs, why)) {
    case AccessibilitySwitch::WasOn:
        Trace("accessibility was on");
        break;
    case AccessibilitySwitch::SwitchedOn:
        Trace("accessibility switched on");
        break;
    case AccessibilitySwitch::Failed:
        Trace("cannot switch accessibility on: %s", why.c_str());
        break;
    }
}

bool CaptureEngine::Reconnect() {
    if (bus_ && bus_->Connected())
        return true;
    Clock::time_point now = Clock::now();
    if (now - lastReconnect_ < kReconnectPause)
        return false;
    lastReconnect_ = now;
    std::string why;
    std::unique_ptr<AtspiConnection> bus = ConnectBus(screen_, why);
    if (!bus)
        return false;
    reader_.reset();
    bus_ = std::move(bus);
    reader_ = std::make_unique<ScreenTextReader>(*bus_);
    return true;
}

std::string CaptureEngine::LookUp(const Request &request) {
    const std::uint32_t topLevel = screen_.TopLevelAt(request.x, request.y);
    if (topLevel == 0)
        return {};
    const Clock::time_point now = Clock::now();
    if (last_.topLevel == topLevel && last_.x == request.x && last_.y == request.y &&
        now - last_.at < kRememberFor)
        return last_.text;
    WindowHit window = screen_.Describe(topLevel, request.x, request.y);
    auto abandoned = [this, &request] { return generation_.load() != request.generation; };
    LineAtPoint line{LineAtPoint::Status::NotShown, {}, 0};
    if (Reconnect())
        line = reader_->Read(window, request.x, request.y, abandoned);
    // No application tells what is there, or it does not answer in time: read the pixels (unless the
    // recogniser could not be loaded). A look-up that was only stopped goes on: the caller may stop
    // waiting before recognition ends and ask again at the same point, which is then answered from memory.
    if ((line.status == LineAtPoint::Status::NotShown || line.status == LineAtPoint::Status::Failed) &&
        ocr_ && !ocr_->Off() && !Superseded())
        line = ReadPixels(window, request.x, request.y);
    std::string text;
    if (line.status == LineAtPoint::Status::Found)
        text = GbkForDelivery(CaptureAt(line.line, line.index));
    if (line.status == LineAtPoint::Status::Found || line.status == LineAtPoint::Status::NoText)
        last_ = Remembered{topLevel, request.x, request.y, text, Clock::now()};
    return text;
}

bool CaptureEngine::Superseded() {
    std::lock_guard lock(mutex_);
    return quit_ || pending_.has_value();
}

LineAtPoint CaptureEngine::ReadPixels(const WindowHit &window, int x, int y) {
    const LineAtPoint kNoText{LineAtPoint::Status::NoText, {}, 0};
    if (window.pid != 0 && window.pid == static_cast<std::uint32_t>(getpid())) {
        Trace("ocr: (%d,%d) is over our own window", x, y);
        return kNoText;
    }
    // The band stays inside the application's window: text beside it belongs to something else.
    Box within = grab_->Screen();
    if (window.width > 0 && window.height > 0)
        within = Intersect(within, Box{window.x, window.y, window.width, window.height});
    const Box band = BandAround(x, y, within);
    if (band.Empty()) {
        Trace("ocr: no room for a band at (%d,%d) in %dx%d at %d,%d", x, y, within.width, within.height,
              within.x, within.y);
        return kNoText;
    }
    std::string why;
    std::optional<GrayImage> pixels = grab_->Grab(band, window.topLevel, why);
    if (!pixels) {
        Trace("ocr: %s", why.c_str());
        return kNoText;
    }
    return ocr_->Read(*pixels, x - band.x, y - band.y);
}

} // namespace lexora::capture
