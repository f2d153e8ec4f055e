#include "CaptureEngine.h"

#include "CaptureText.h"

#include <cstdlib>
#include <exception>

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
    std::unique_ptr<AtspiConnection> bus = ConnectBus(*screen, why);
    if (!bus)
        return nullptr;
    return std::unique_ptr<CaptureEngine>(new CaptureEngine(std::move(*screen), std::move(bus)));
}

CaptureEngine::CaptureEngine(XScreen screen, std::unique_ptr<AtspiConnection> bus)
    : screen_(std::move(screen)), bus_(std::move(bus)), reader_(std::make_unique<ScreenTextReader>(*bus_)) {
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
        wake_.wait_for(lock, std::chrono::milliseconds(500), [this] { return quit_ || pending_.has_value(); });
        if (quit_)
            return;
        if (!pending_) {
            lock.unlock();
            if (bus_)
                bus_->DropUnsolicited();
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
    if (last_.topLevel == topLevel && last_.x == request.x && last_.y == request.y && now - last_.at < kRememberFor)
        return last_.text;
    if (!Reconnect())
        return {};

    WindowHit window = screen_.Describe(topLevel, request.x, request.y);
    auto abandoned = [this, &request] { return generation_.load() != request.generation; };
    LineAtPoint line = reader_->Read(window, request.x, request.y, abandoned);
    std::string text;
    if (line.status == LineAtPoint::Status::Found)
        text = GbkForDelivery(CaptureAt(line.line, line.index));
    if (line.status == LineAtPoint::Status::Found || line.status == LineAtPoint::Status::NoText)
        last_ = Remembered{topLevel, request.x, request.y, text, Clock::now()};
    return text;
}

} // namespace lexora::capture
