/*
 * Delivers X client messages for one window to a callback through a native event filter in Qt's
 * event loop. WatchClientMessages installs a filter that takes 32-bit client messages addressed to
 * that window and passes on their type and five data words. The returned function removes the
 * filter, and the shared pointer it captures keeps the filter alive until then.
 */
#include "platform/x11/X11ClientMessages.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <xcb/xcb.h>

#include <memory>

namespace lexora::x11 {
namespace {

class ClientMessageFilter final : public QAbstractNativeEventFilter {
  public:
    ClientMessageFilter(xcb_window_t window, std::function<void(std::uint32_t, const ClientData &)> handler)
        : window_(window), handler_(std::move(handler)) {}
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        // The high bit marks events sent with SendEvent; masking it lets such client messages
        // through.
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        auto *cm = reinterpret_cast<xcb_client_message_event_t *>(event);
        // Messages for other windows or in other formats go on to Qt untouched.
        if (cm->window != window_ || cm->format != 32)
            return false;
        ClientData data{};
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<long>(static_cast<std::int32_t>(cm->data.data32[i]));
        handler_(cm->type, data);
        // Returning true stops Qt from handling the event any further.
        return true;
    }

  private:
    xcb_window_t window_;
    std::function<void(std::uint32_t, const ClientData &)> handler_;
};

} // namespace

std::function<void()> WatchClientMessages(unsigned long window,
                                          std::function<void(std::uint32_t, const ClientData &)> handler) {
    auto filter =
        std::make_shared<ClientMessageFilter>(static_cast<xcb_window_t>(window), std::move(handler));
    QCoreApplication::instance()->installNativeEventFilter(filter.get());
    return [filter] {
        // The remover checks that the application still exists before removing the filter.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(filter.get());
    };
}

} // namespace lexora::x11
